// What the browser test and the frame-rate bench share: the page served on
// the loopback interface, headless Chromium, and the page's frames held by a
// gate so that a step of the walk is a counted number of frames.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(path.resolve(process.env.WEB_NODE_MODULES ?? '.', 'x.js'));
const puppeteer = require('puppeteer-core');

// What a picture of the same view stays under, per colour channel, over the
// whole picture and in its worst block of kBlock x kBlock pixels: the
// browser's rasteriser and texture filtering and the desktop's 16-bit colour
// differ a little, most along edges. A turn of a few hundredths of a radian,
// one step of motion or a surface without its texture lies well above.
export const kSameView = 3;
export const kSameBlock = 15;
export const kBlock = 25;

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// Serves DIR on 127.0.0.1 at a free port; resolves to { server, url }.
export async function serve(dir) {
  const server = http.createServer((request, response) => {
    let file = path.join(dir, path.normalize(decodeURIComponent(new URL(request.url, 'http://host').pathname)));
    if (file.endsWith(path.sep)) file += 'index.html';
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// Headless Chromium drawing WebGL in software, with a profile of its own
// and nothing that reaches out to the network by itself; resolves to
// { browser, close }. It starts with Chromium's sandbox where the sandbox can
// start. Where it can't (as root, or where neither user namespaces nor the
// setuid helper are to be had: containers, chroots, some CI runners), it
// starts without it and says so: the only page it loads is our own, served
// on 127.0.0.1. extraArgs go to Chromium as well.
export async function launchChromium(extraArgs = []) {
  const executablePath = process.env.CHROMIUM ?? '/usr/bin/chromium';
  if (!fs.existsSync(executablePath)) {
    throw new Error(`no Chromium at ${executablePath}: tools/install-deps test installs it, or CHROMIUM names another`);
  }
  if (process.getuid() === 0) return startChromium(executablePath, ['--no-sandbox', ...extraArgs]);
  try {
    return await startChromium(executablePath, extraArgs);
  } catch (error) {
    const reason = sandboxFailure(error);
    if (!reason) throw error;
    console.log(`Chromium's sandbox can't start here (${reason}); running Chromium without it`);
    return startChromium(executablePath, ['--no-sandbox', ...extraArgs]);
  }
}

// What Chromium said of its sandbox when it failed to start, if it did: the
// first sentence of that line, without its log prefix ("No usable sandbox!").
function sandboxFailure(error) {
  const line = String(error?.message ?? '').split('\n')
    .map((text) => text.replace(/^\[[^\]]*\]/, '').trim())
    .find((text) => /sandbox/i.test(text) && !/^Error:? *Failed to launch/i.test(text));
  return line?.match(/^.*?[.!](?=\s|$)/)?.[0] ?? line;
}

async function startChromium(executablePath, extraArgs) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'walkthrough-chromium-'));
  const args = [
    '--headless', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--no-default-browser-check', `--user-data-dir=${profile}`, ...extraArgs,
  ];
  let browser;
  try {
    browser = await puppeteer.launch({ executablePath, ignoreDefaultArgs: true, args: [...args, 'about:blank'] });
  } catch (error) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  return {
    browser,
    // Chromium's helpers may still be writing to the profile as it closes.
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

// Resolves once FN, run in PAGE with ARGS, returns true, or fails after
// TIMEOUT ms. It asks on a timer, not once a frame: requestAnimationFrame is
// the page's own, which frameGate holds, and a check waiting for a frame
// that never comes would never ask again. Where the page's frames are only
// counted, as in the frame-rate bench, its checks are then not counted too.
export function waitInPage(page, timeout, fn, ...args) {
  return page.waitForFunction(fn, { timeout, polling: 50 }, ...args);
}

// Installed before the page's own scripts: the program's main loop asks for
// every frame with requestAnimationFrame, and here each request waits until
// step() lets it run.
export function frameGate() {
  const waiting = [];
  let frames = 0;
  window.requestAnimationFrame = (callback) => waiting.push(callback);
  window.frameGate = {
    waiting: () => waiting.length,
    frames: () => frames,
    step() {
      const due = waiting.splice(0);
      const now = performance.now();
      for (const callback of due) callback(now);
      frames += due.length;
      return due.length;
    },
  };
}

// A new page of the browser at url, its frames held by frameGate, after the
// scripts in setups; resolves once the program's main loop asks for its first
// frame, that is once it has listed the room, opened its canvas and loaded its
// textures. If that never comes, what the page last said is shown. Every
// address the page asks for but data: ones goes into requests.
export async function openGatedPage(browser, url, setups = [], requests = []) {
  const page = await browser.newPage();
  page.on('request', (request) => {
    if (!request.url().startsWith('data:')) requests.push(request.url());
  });
  page.on('pageerror', (error) => console.log('page error:', error.message));
  const said = [];
  page.on('console', (message) => said.push(message.text()));
  await page.setViewport({ width: 1600, height: 1000 });
  for (const setup of [frameGate, ...setups]) await page.evaluateOnNewDocument(setup);
  await page.goto(url);
  try {
    await waitInPage(page, 60000, () => frameGate.waiting() > 0);
  } catch (error) {
    console.log(`the page never drew; its last words:\n${said.slice(-20).join('\n')}`);
    console.log(`status line: ${await page.evaluate(() => document.body.innerText.slice(0, 500))}`);
    throw error;
  }
  return page;
}

// What the page's status line says after Escape and the frame after it, and
// how many frames the program still asks for.
export async function afterEscape(page) {
  await page.keyboard.press('Escape');
  await page.evaluate(() => frameGate.step());
  return {
    status: await page.$eval('#status', (line) => line.textContent),
    waiting: await page.evaluate(() => frameGate.waiting()),
  };
}

// What the page's listing panel holds once it is as long as expected.
export async function listingOf(page, expected) {
  await waitInPage(page, 10000, (length) => document.getElementById('listing').textContent.length >= length,
    expected.length);
  return page.$eval('#listing', (panel) => panel.textContent);
}

// Asserts that PICTURE, a PNG in base64, shows the view of the PNG file
// REFERENCE, the desktop program's, within kSameView and kSameBlock; WHAT
// names the picture in the log.
export async function assertSameView(page, picture, reference, what) {
  const found = await page.evaluate(pictureDifference, picture, fs.readFileSync(reference).toString('base64'), kBlock);
  console.log(`${what} against the desktop's: ${found.mean.toFixed(2)} (${found.worstBlock.toFixed(1)})`);
  assert.ok(found.mean < kSameView, `mean difference ${found.mean}`);
  assert.ok(found.worstBlock < kSameBlock, `a block differs by ${found.worstBlock}`);
}

// How far apart two pictures of the same size are, in mean absolute
// difference per colour channel (0 to 255): over the whole picture, and in
// the worst of its blocks of BLOCK x BLOCK pixels, where a surface drawn
// wrong stands out even when it is small. Runs in a page.
export async function pictureDifference(first, second, block) {
  const pixels = async (base64) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return context.getImageData(0, 0, bitmap.width, bitmap.height);
  };
  const [a, b] = await Promise.all([pixels(first), pixels(second)]);
  if (a.width !== b.width || a.height !== b.height) return { mean: 255, worstBlock: 255 };
  const columns = Math.ceil(a.width / block);
  const sums = new Float64Array(columns * Math.ceil(a.height / block));
  const counts = new Float64Array(sums.length);
  let total = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      const i = (y * a.width + x) * 4;
      const d = Math.abs(a.data[i] - b.data[i]) + Math.abs(a.data[i + 1] - b.data[i + 1]) +
                Math.abs(a.data[i + 2] - b.data[i + 2]);
      const cell = Math.floor(y / block) * columns + Math.floor(x / block);
      sums[cell] += d;
      counts[cell] += 3;
      total += d;
    }
  }
  let worstBlock = 0;
  for (let cell = 0; cell < sums.length; cell++) worstBlock = Math.max(worstBlock, sums[cell] / counts[cell]);
  return { mean: total / (a.width * a.height * 3), worstBlock };
}
