// The web build in headless Chromium, against the desktop program: the same
// listing, and the same pictures along the same walk, frame for frame.
//   WEB_DIR            the page, as tools/web writes it
//   WEB_WALK           the walk: the desktop's walk file format (tools/screenshot)
//   WEB_REFERENCE_DIR  the desktop's pictures of that walk, by the names its
//                      shoot steps give
//   WEB_LISTING        what the desktop program prints for the demo room
//   WEB_SHOT_DIR       if set, where the page's own pictures are kept
// tools/web-test makes all of them and runs this.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  afterEscape, kBlock, kSameBlock, kSameView, launchChromium, listingOf, openGatedPage, pictureDifference, serve,
  waitInPage,
} from './harness.mjs';


const walk = fs.readFileSync(process.env.WEB_WALK, 'utf8').split('\n')
  .map((line) => line.replace(/#.*/, '').trim().split(/\s+/)).filter((step) => step[0]);
const references = new Map(walk.filter((step) => step[0] === 'shoot').map((step) => {
  const name = path.basename(step[1]);
  return [name, fs.readFileSync(path.join(process.env.WEB_REFERENCE_DIR, name)).toString('base64')];
}));

// Started before any test is registered, so that a browser that can't start
// is one failure that says why, not a failure of every test.
const chromium = await launchChromium().catch((error) => {
  console.error(`the browser test can't start Chromium: ${error.message}`);
  process.exit(1);
});

let server;
let page;
let canvas;
let centre;

const step = (frames) => page.evaluate((n) => {
  let done = 0;
  for (let i = 0; i < n; i++) done += frameGate.step();
  return done;
}, frames);

async function shot() {
  return (await canvas.screenshot({ encoding: 'base64' }));
}

// The difference to every reference picture, by name.
async function differences(picture) {
  const result = {};
  for (const [name, reference] of references) {
    result[name] = await page.evaluate(pictureDifference, picture, reference, kBlock);
  }
  return result;
}

async function assertLooksLike(name) {
  const picture = await shot();
  // WEB_SHOT_DIR keeps the page's pictures, to look at what differs.
  if (process.env.WEB_SHOT_DIR) fs.writeFileSync(path.join(process.env.WEB_SHOT_DIR, name), picture, 'base64');
  const found = await differences(picture);
  const shown = Object.entries(found).map(([k, v]) => `${k} ${v.mean.toFixed(2)} (${v.worstBlock.toFixed(1)})`);
  console.log(`frame ${await page.evaluate(() => frameGate.frames())} against the desktop's: ${shown.join(', ')}`);
  assert.ok(found[name].mean < kSameView, `${name}: mean difference ${found[name].mean}`);
  assert.ok(found[name].worstBlock < kSameBlock, `${name}: a block differs by ${found[name].worstBlock}`);
  for (const [other, difference] of Object.entries(found)) {
    if (other !== name) assert.ok(difference.mean > 2 * found[name].mean, `as close to ${other} as to ${name}`);
  }
}

before(async () => {
  ({ server } = await serve(process.env.WEB_DIR));
  page = await openGatedPage(chromium.browser, `http://127.0.0.1:${server.address().port}/`, [() => {
    document.addEventListener('contextmenu', (event) => { window.menuRefused = event.defaultPrevented; });
  }]);
  canvas = await page.$('canvas');
  const box = await canvas.boundingBox();
  centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
});

after(async () => {
  await chromium.close();
  server?.close();
});

test('the panel under the canvas holds the desktop program\'s listing of the demo room', async () => {
  const expected = fs.readFileSync(process.env.WEB_LISTING, 'latin1');
  assert.ok(expected.length > 0);
  assert.equal(await listingOf(page, expected), expected);
});

test('the first frame shows the desktop\'s start view', async () => {
  assert.equal(walk[0][0], 'shoot', 'the walk starts with a picture of the start view');
  assert.equal(await step(1), 1);
  await assertLooksLike(path.basename(walk[0][1]));
});

test('the right button opens no menu, and a click on the canvas takes the pointer', async () => {
  // Both clicks reach the program too, as a press and a release within one
  // frame, which moves nothing.
  await page.mouse.click(centre.x, centre.y, { button: 'right' });
  assert.equal(await page.evaluate(() => window.menuRefused), true);
  await page.mouse.click(centre.x, centre.y);
  await waitInPage(page, 5000, () => document.pointerLockElement === document.getElementById('canvas'));
});

test('the desktop\'s walk, step by step, shows the desktop\'s pictures', async (t) => {
  const buttons = { left: 'left', right: 'right' };
  let pointer = { ...centre };
  for (const [kind, a, b] of walk.slice(1)) {
    const label = [kind, a, b].filter((x) => x !== undefined).join(' ');
    switch (kind) {
      case 'hold':
        await page.mouse.down({ button: buttons[a] });
        await step(Number(b));
        await page.mouse.up({ button: buttons[a] });
        break;
      case 'turn':
        // Under pointer lock the page sees the motion, not the position.
        pointer = { x: pointer.x + Number(a), y: pointer.y + Number(b) };
        await page.mouse.move(pointer.x, pointer.y);
        await step(1);
        break;
      case 'wait':
        await step(Number(a));
        break;
      case 'shoot':
        await t.test(`after the steps before it, ${path.basename(a)}`, () => assertLooksLike(path.basename(a)));
        break;
      default:
        assert.fail(`unknown step: ${label}`);
    }
  }
});

test('Escape ends the program and the page says so', async () => {
  const { status, waiting } = await afterEscape(page);
  assert.match(status, /ended/);
  assert.match(status, /exit status 1\b/);
  // No frame is asked for after the end.
  assert.equal(waiting, 0);
});
