// The page gathers the program's polygons into runs that share a texture and
// a matrix, and draws each run with one call. Here a room whose quads change
// texture every other quad, some to a slot outside the table (drawn
// untextured), each quad drawn by the program between a push and a pop of
// the matrix: the page shows what the desktop program shows, and draws each
// run of quads in one texture, and the roof, with one call.
//   WEB_RUNS_PAGE       the page, as walkthrough-room page writes it
//   WEB_RUNS_ROOM       the room folder it was built from
//   WEB_RUNS_REFERENCE  the desktop program's first frame of that room
// tools/web-test makes all of them and runs this.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { assertSameView, launchChromium, openGatedPage } from './harness.mjs';

// The slot table's size and the roof's slot, as the program's header has them.
const slots = fs.readFileSync(
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../src/texture_slots.h'), 'utf8');
const slotCount = Number(slots.match(/kTextureSlotCount = (\d+);/)[1]);
const roofSlot = Number(slots.match(/kRoofSlot = (\d+);/)[1]);

// Per quad of the room file, the slot its first row names.
function quadSlots(file) {
  const rows = fs.readFileSync(file, 'utf8').trim().split('\n').slice(1);
  const result = [];
  for (let row = 0; row + 3 < rows.length; row += 4) result.push(Number(rows[row].split(',')[3]));
  return result;
}

const chromium = await launchChromium().catch((error) => {
  console.error(`the runs test can't start Chromium: ${error.message}`);
  process.exit(1);
});

let page;

before(async () => {
  page = await openGatedPage(chromium.browser, pathToFileURL(process.env.WEB_RUNS_PAGE).href, [() => {
    window.drawCalls = 0;
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = WebGLRenderingContext.prototype[name];
      WebGLRenderingContext.prototype[name] = function counted(...args) {
        window.drawCalls += 1;
        return draw.apply(this, args);
      };
    }
  }]);
});

after(async () => {
  await chromium.close();
});

test('a room whose quads change texture every other quad shows the desktop\'s first frame', async () => {
  assert.equal(await page.evaluate(() => frameGate.step()), 1);
  const picture = await (await page.$('canvas')).screenshot({ encoding: 'base64' });
  if (process.env.WEB_SHOT_DIR) fs.writeFileSync(path.join(process.env.WEB_SHOT_DIR, 'runs.png'), picture, 'base64');
  await assertSameView(page, picture, process.env.WEB_RUNS_REFERENCE, 'the runs page\'s first frame');
});

test('a frame draws each run of quads in one texture, and the roof, with one call', async () => {
  // Every slot outside the table draws with the one texture name 0.
  const textures = quadSlots(path.join(process.env.WEB_RUNS_ROOM, 'room.raw'))
    .map((slot) => (slot >= 0 && slot < slotCount ? slot : -1));
  assert.equal(textures.length, 32);
  const runs = textures.filter((texture, q) => q === 0 || texture !== textures[q - 1]).length;
  const expected = runs + (textures.at(-1) === roofSlot ? 0 : 1);
  assert.ok(expected < textures.length);
  const drawn = await page.evaluate(() => {
    window.drawCalls = 0;
    frameGate.step();
    return window.drawCalls;
  });
  assert.equal(drawn, expected);
});
