// The page gathers the program's polygons into runs that share a texture and
// a matrix, each drawn with one call. Here a room whose every quad changes
// texture, some to a slot outside the table (drawn untextured), and whose
// every quad the program draws between a push and a pop of the matrix, must
// show what the desktop program shows.
//   WEB_RUNS_PAGE       the page, as tools/web DIR writes it
//   WEB_RUNS_REFERENCE  the desktop program's first frame of that room
// tools/web-test makes both and runs this.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';

import { kBlock, kSameBlock, kSameView, launchChromium, openGatedPage, pictureDifference, serve } from './harness.mjs';

const chromium = await launchChromium().catch((error) => {
  console.error(`the runs test can't start Chromium: ${error.message}`);
  process.exit(1);
});

let server;
let page;

before(async () => {
  ({ server } = await serve(process.env.WEB_RUNS_PAGE));
  page = await openGatedPage(chromium.browser, `http://127.0.0.1:${server.address().port}/`);
});

after(async () => {
  await chromium.close();
  server?.close();
});

test('a room whose quads change texture at every quad shows the desktop\'s first frame', async () => {
  assert.equal(await page.evaluate(() => frameGate.step()), 1);
  const picture = await (await page.$('canvas')).screenshot({ encoding: 'base64' });
  if (process.env.WEB_SHOT_DIR) fs.writeFileSync(`${process.env.WEB_SHOT_DIR}/runs.png`, picture, 'base64');
  const reference = fs.readFileSync(process.env.WEB_RUNS_REFERENCE).toString('base64');
  const found = await page.evaluate(pictureDifference, picture, reference, kBlock);
  console.log(`against the desktop's: ${found.mean.toFixed(2)} (${found.worstBlock.toFixed(1)})`);
  assert.ok(found.mean < kSameView, `mean difference ${found.mean}`);
  assert.ok(found.worstBlock < kSameBlock, `a block differs by ${found.worstBlock}`);
});
