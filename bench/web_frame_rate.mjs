// Frames a second of the web build in headless Chromium, drawing in
// software (SwiftShader), with the browser pacing the frames as it does for
// any page. Not a test: it reports what it measured.
//   WEB_NODE_MODULES=build-web/build/browser/node_modules node bench/web_frame_rate.mjs [PAGE [SECONDS]]
// PAGE is a folder, served on 127.0.0.1 (build-web by default), or a page's
// file, opened from its file: address as a user opens one sent to them.
// With WEB_UNPACED=1 Chromium runs its frames as fast as it can draw them,
// without waiting for the display's pace: what a frame costs, past 60 a second.
// tools/web-test installs the node modules; tools/web builds WEB_DIR
// (build-web by default).
import fs from 'node:fs';
import { pathToFileURL } from 'node:url';

import { launchChromium, serve, waitInPage } from '../web/test/harness.mjs';

const where = process.argv[2] ?? 'build-web';
const seconds = Number(process.argv[3] ?? 10);

const server = fs.statSync(where).isDirectory() ? (await serve(where)).server : null;
const url = server ? `http://127.0.0.1:${server.address().port}/` : pathToFileURL(where).href;
const unpaced = process.env.WEB_UNPACED === '1' ? ['--disable-frame-rate-limit', '--disable-gpu-vsync'] : [];
const chromium = await launchChromium(unpaced);
try {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1600, height: 1000 });
  // Counts the frames the program's loop asks for, and lets every one run.
  await page.evaluateOnNewDocument(() => {
    const request = window.requestAnimationFrame.bind(window);
    window.framesDrawn = 0;
    window.requestAnimationFrame = (callback) => request((time) => {
      window.framesDrawn += 1;
      callback(time);
    });
  });
  await page.goto(url);
  await waitInPage(page, 60000, () => window.framesDrawn > 10);
  const start = await page.evaluate(() => [window.framesDrawn, performance.now()]);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const end = await page.evaluate(() => [window.framesDrawn, performance.now()]);
  const frames = end[0] - start[0];
  const elapsed = (end[1] - start[1]) / 1000;
  console.log(`${frames} frames in ${elapsed.toFixed(2)} s: ${(frames / elapsed).toFixed(1)} frames a second`);
} finally {
  await chromium.close();
  server?.close();
}
