// The page walkthrough-room page makes of a room folder of the tests' own, in
// headless Chromium from its file: address: it lists that folder's room as
// the desktop program does, its first frame is the desktop's start view, and
// Escape ends it. And tools/web, which makes its pages the same way, refuses
// a folder that lacks a file the program loads, or a path that is no folder,
// and writes nothing.
//   WEB_ROOM_PAGE     the page, as walkthrough-room page writes it
//   WEB_ROOM_DIR      the folder it was made from: its textures are all of
//                     one colour, WEB_ROOM_COLOUR ("r,g,b"), and its room
//                     covers the middle of the start view
//   WEB_ROOM_LISTING  what the desktop program prints for that folder's room
//   WEB_ROOM_START    the desktop program's first frame in that folder
//   WEB_BUILD_DIR     the build tools/web made the page with
// tools/web-test makes all of them and runs this.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import {
  afterEscape, assertSameView, launchChromium, listingOf, openGatedPage,
} from './harness.mjs';

const tool = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../tools/web');
const colour = process.env.WEB_ROOM_COLOUR.split(',').map(Number);

const chromium = await launchChromium().catch((error) => {
  console.error(`the room page test can't start Chromium: ${error.message}`);
  process.exit(1);
});

let page;
let picture;

before(async () => {
  // From the file itself: no server, and the page asks for nothing more.
  const requests = [];
  page = await openGatedPage(chromium.browser, pathToFileURL(process.env.WEB_ROOM_PAGE).href, [], requests);
  assert.deepEqual(requests, [pathToFileURL(process.env.WEB_ROOM_PAGE).href]);
  await page.evaluate(() => frameGate.step());
  picture = await (await page.$('canvas')).screenshot({ encoding: 'base64' });
});

after(async () => {
  await chromium.close();
});

test('the panel under the canvas holds the listing of the folder\'s room', async () => {
  const expected = fs.readFileSync(process.env.WEB_ROOM_LISTING, 'latin1');
  assert.ok(expected.length > 0);
  assert.equal(await listingOf(page, expected), expected);
});

test('the first frame is the desktop\'s start view in the folder', async () => {
  await assertSameView(page, picture, process.env.WEB_ROOM_START, 'the room page\'s first frame');
});

test('the first frame shows the folder\'s room in its textures\' colour', async () => {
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

test('Escape ends the program and the page says so', async () => {
  const { status, waiting } = await afterEscape(page);
  assert.match(status, /exit status 1\b/);
  assert.equal(waiting, 0);
});

test('a folder that lacks a file the program loads is refused, naming it, and nothing is written', () => {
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

test('a path that is no folder is refused, naming it, and nothing is written', () => {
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
