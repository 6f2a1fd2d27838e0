// The page built from a room folder of its own (tools/web DIR), in headless
// Chromium: it lists that folder's room and draws it; and tools/web refuses a
// folder that lacks a file the program loads, or a path that is no folder,
// before it builds anything.
//   WEB_ROOM_PAGE     the page, as tools/web DIR writes it
//   WEB_ROOM_DIR      the folder it was built from: its textures are all of
//                     one colour, WEB_ROOM_COLOUR ("r,g,b"), and its room
//                     covers the middle of the start view
//   WEB_ROOM_LISTING  what the desktop program prints for that folder's room
// tools/web-test makes all of them and runs this.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { launchChromium, listingOf, openGatedPage, serve } from './harness.mjs';

const tool = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../tools/web');
const colour = process.env.WEB_ROOM_COLOUR.split(',').map(Number);

const chromium = await launchChromium().catch((error) => {
  console.error(`the room page test can't start Chromium: ${error.message}`);
  process.exit(1);
});

let server;
let page;

before(async () => {
  ({ server } = await serve(process.env.WEB_ROOM_PAGE));
  page = await openGatedPage(chromium.browser, `http://127.0.0.1:${server.address().port}/`);
});

after(async () => {
  await chromium.close();
  server?.close();
});

test('the panel under the canvas holds the listing of the folder\'s room', async () => {
  const expected = fs.readFileSync(process.env.WEB_ROOM_LISTING, 'latin1');
  assert.ok(expected.length > 0);
  assert.equal(await listingOf(page, expected), expected);
});

test('the first frame shows the folder\'s room in its textures\' colour', async () => {
  await page.evaluate(() => frameGate.step());
  const picture = await (await page.$('canvas')).screenshot({ encoding: 'base64' });
  // The share of the picture within a few steps of the textures' colour, and
  // whether the middle pixel is among them.
  const found = await page.evaluate(async (base64, want) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const { data, width, height } = context.getImageData(0, 0, bitmap.width, bitmap.height);
    const near = (i) => [0, 1, 2].every((c) => Math.abs(data[i + c] - want[c]) <= 24);
    let count = 0;
    for (let i = 0; i < data.length; i += 4) count += near(i);
    const middle = (Math.floor(height / 2) * width + Math.floor(width / 2)) * 4;
    return { share: count / (width * height), middle: near(middle) };
  }, picture, colour);
  assert.ok(found.middle, 'the middle of the picture is not the room\'s colour');
  assert.ok(found.share > 0.3, `only ${(100 * found.share).toFixed(1)} % of the picture is the room's colour`);
});

test('a folder that lacks a file the program loads is refused, naming it, and nothing is built', () => {
  const cases = [
    { remove: ['room.raw'], named: ['room.raw'] },
    { remove: ['Images/door.jpg'], named: ['Images/door.jpg'] },
    { remove: ['room.raw', 'Images/roof.jpg'], named: ['room.raw', 'Images/roof.jpg'] },
  ];
  const present = ['room.raw', ...fs.readdirSync(path.join(process.env.WEB_ROOM_DIR, 'Images'))
    .map((name) => `Images/${name}`)];
  assert.equal(present.length, 8);
  for (const { remove, named } of cases) {
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'walkthrough-web-room-'));
    try {
      const folder = path.join(scratch, 'room');
      fs.cpSync(process.env.WEB_ROOM_DIR, folder, { recursive: true });
      for (const file of remove) fs.rmSync(path.join(folder, file));
      const out = path.join(scratch, 'page');
      const run = spawnSync(tool, [folder], { encoding: 'utf8', env: { ...process.env, WEB_DIR: out } });
      const label = `without ${remove.join(', ')}`;
      assert.equal(run.status, 1, `${label}: status ${run.status}, said ${run.stderr}`);
      for (const file of named) assert.ok(run.stderr.includes(file), `${label}: "${run.stderr}" names no ${file}`);
      for (const file of present.filter((f) => !named.includes(f))) {
        assert.ok(!run.stderr.includes(file), `${label}: "${run.stderr}" names ${file}, which is there`);
      }
      assert.equal(fs.existsSync(out), false, `${label}: ${out} was made`);
    } finally {
      fs.rmSync(scratch, { recursive: true, force: true });
    }
  }
});

test('a path that is no folder is refused, naming it, and nothing is built', () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'walkthrough-web-room-'));
  try {
    const absent = path.join(scratch, 'no-such-room');
    const out = path.join(scratch, 'page');
    const run = spawnSync(tool, [absent], { encoding: 'utf8', env: { ...process.env, WEB_DIR: out } });
    assert.equal(run.status, 1, `status ${run.status}, said ${run.stderr}`);
    assert.ok(run.stderr.includes(absent), `"${run.stderr}" does not name ${absent}`);
    assert.equal(fs.existsSync(out), false, `${out} was made`);
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
