// The browser page in Debian's Chromium: the panel's pixels, Random, Render,
// flying with the keys, typing into a field, a landscape saved in one visit and found in the next,
// the batch line in the page giving the native program's files byte for
// byte, the render time against the native one, and the idle tab's CPU.
//   node web_test.mjs BUILD_WEB_DIR NATIVE_ZELTAMAR
import { spawnSync, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname } from 'node:path';
import { chromium } from 'playwright-core';

const [webDir, nativeBinary] = process.argv.slice(2);
if (!webDir || !nativeBinary) {
  console.error('usage: node web_test.mjs BUILD_WEB_DIR NATIVE_ZELTAMAR');
  process.exit(2);
}
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const r = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (r.status === 0 && r.stdout.trim()) return r.stdout.trim();
  }
  return null;
}
const executablePath = findChromium();
if (!executablePath) {
  console.log('web test skipped: no chromium on PATH');
  process.exit(77);
}

// The page and the program, served from the build directory.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = createServer((req, res) => {
  const name = new URL(req.url, 'http://localhost').pathname.replace(/^\/+/, '') || 'index.html';
  const path = join(webDir, name);
  if (name.includes('..') || !existsSync(path)) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'Content-Type': types[extname(path)] || 'application/octet-stream' });
  res.end(readFileSync(path));
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}/`;

const profile = mkdtempSync(join(tmpdir(), 'zeltamar-web-'));
const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const browser = await chromium.launchPersistentContext(profile, { executablePath, headless: true, args,
  viewport: { width: 1300, height: 1060 } });
let failed = false;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failed = true;
}
const sleep = ms => new Promise(r => setTimeout(r, ms));

try {
  const page = browser.pages()[0] || await browser.newPage();
  page.on('console', m => { if (m.type() === 'error') console.log('page: ' + m.text()); });
  page.on('pageerror', e => { console.log('page error: ' + e.message); failed = true; });

  // --- the batch line in the page against the native program
  const native = mkdtempSync(join(tmpdir(), 'zeltamar-native-'));
  const steps = '--generate 12345 --save G.DEM --set poly_step=1 --mode 640x480 --render G.PCX';
  const t0 = process.hrtime.bigint();
  execFileSync(nativeBinary, ['--batch', ...steps.split(' ')], { cwd: native });
  const nativeMs = Number(process.hrtime.bigint() - t0) / 1e6;
  await page.goto(base + '?batch=' + encodeURIComponent(steps));
  await page.waitForFunction(() => window.zeltamarFinished !== undefined, null, { timeout: 60000 });
  check(await page.evaluate(() => window.zeltamarExitCode) === 0, 'the batch run in the page exits with 0');
  const batch = await page.evaluate(() => ({
    ms: window.zeltamarFinished - window.zeltamarStarted,
    dem: Array.from(Module.FS.readFile('/home/zeltamar/G.DEM')),
    pcx: Array.from(Module.FS.readFile('/home/zeltamar/G.PCX')),
  }));
  check(Buffer.from(batch.dem).equals(readFileSync(join(native, 'G.DEM'))), 'landscape 12345 saved in the page equals the native file');
  check(Buffer.from(batch.pcx).equals(readFileSync(join(native, 'G.PCX'))), '640 x 480 Poly 1 picture in the page equals the native file');
  // the same render alone, a few times, for the time
  const renderSteps = '--generate 12345 --set poly_step=1 --mode 640x480 --render R.PCX';
  const nativeTimes = [], webTimes = [];
  for (let i = 0; i < 5; ++i) {
    const s = process.hrtime.bigint();
    execFileSync(nativeBinary, ['--batch', ...renderSteps.split(' ')], { cwd: native });
    nativeTimes.push(Number(process.hrtime.bigint() - s) / 1e6);
    await page.goto(base + '?batch=' + encodeURIComponent(renderSteps));
    await page.waitForFunction(() => window.zeltamarFinished !== undefined, null, { timeout: 60000 });
    webTimes.push(await page.evaluate(() => window.zeltamarFinished - window.zeltamarStarted));
  }
  const median = a => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
  console.log(`generate + 640 x 480 Poly 1 render + PCX: page ${median(webTimes).toFixed(1)} ms, native process ${median(nativeTimes).toFixed(1)} ms (medians of 5; first run ${batch.ms.toFixed(1)} / ${nativeMs.toFixed(1)} ms)`);
  rmSync(native, { recursive: true, force: true });
  // clean the stored directory for the panel part
  await page.evaluate(() => new Promise(resolve => {
    for (const n of Module.FS.readdir('/home/zeltamar'))
      if (n !== '.' && n !== '..') Module.FS.unlink('/home/zeltamar/' + n);
    Module.FS.syncfs(false, resolve);
  }));

  // --- the panel
  await page.goto(base);
  const canvas = page.locator('#screen');
  async function pixel(x, y) {
    return page.evaluate(([x, y]) => {
      const c = document.getElementById('screen');
      return Array.from(c.getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3)).join(',');
    }, [x, y]);
  }
  async function area(x, y, w, h) {  // a checksum of a part of the canvas
    return page.evaluate(([x, y, w, h]) => {
      const d = document.getElementById('screen').getContext('2d').getImageData(x, y, w, h).data;
      let sum = 0;
      for (let i = 0; i < d.length; ++i) sum = (sum * 31 + d[i]) >>> 0;
      return sum;
    }, [x, y, w, h]);
  }
  async function lit(x, y, w, h) {  // any pixel not black
    return page.evaluate(([x, y, w, h]) => {
      const d = document.getElementById('screen').getContext('2d').getImageData(x, y, w, h).data;
      for (let i = 0; i < d.length; i += 4) if (d[i] || d[i + 1] || d[i + 2]) return true;
      return false;
    }, [x, y, w, h]);
  }
  async function toPage(x, y) {
    const r = await canvas.boundingBox();
    return [r.x + (x + 0.5) * r.width / 640, r.y + (y + 0.5) * r.height / 480];
  }
  async function click(x, y) {
    await page.mouse.move(...await toPage(x, y));
    await sleep(150);
    await page.mouse.down();
    await sleep(150);
    await page.mouse.up();
    await sleep(400);
  }
  async function menu(titleX, item) {  // drag from a menu title to an item
    await page.mouse.move(...await toPage(titleX, 10));
    await sleep(150);
    await page.mouse.down();
    await sleep(300);
    await page.mouse.move(...await toPage(titleX + 20, 38 + 16 * item));
    await sleep(300);
    await page.mouse.up();
    await sleep(500);
  }
  async function waitFor(what, test, ms = 20000) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      if (await test()) return true;
      await sleep(100);
    }
    check(false, what);
    return false;
  }
  const appeared = await waitFor('the panel appears', async () => (await pixel(10, 150)) === '73,73,73');
  if (appeared) {
    check((await pixel(10, 150)) === '73,73,73', 'screen background');
    check((await pixel(500, 150)) === '97,97,97', 'control block face');
    check((await pixel(384, 300)) === '130,130,130', 'left edge highlight');
    check((await pixel(400, 158)) === '0,0,0', 'groove under the upper block');
  }

  // idle: the tab's main thread busy under 2 % of the time
  const cdp = await browser.newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics
    .filter(m => m.name === 'TaskDuration')[0].value;
  const b0 = await busy(), w0 = Date.now();
  await sleep(5000);
  const idle = (await busy() - b0) / ((Date.now() - w0) / 1000) * 100;
  console.log(`idle tab: ${idle.toFixed(2)} % of a core`);
  check(idle < 2, 'idle tab under 2 % of a core');

  // Random on the Frac page changes the map
  await click(540, 368);
  const mapBefore = await area(0, 28, 382, 452);
  await click(400, 406);
  await waitFor('Random changes the map', async () => (await area(0, 28, 382, 452)) !== mapBefore);

  // typing into a field: haze 12
  await click(410, 366);  // Main page
  await click(620, 208);
  await page.keyboard.press('Space');
  await page.keyboard.type('12', { delay: 80 });
  await page.keyboard.press('Enter');
  await sleep(500);
  check(await lit(616, 200, 16, 16), 'typed value shown');
  check(!(await lit(584, 200, 32, 16)), 'old value cleared');

  // Render: a picture with sky on top, then Esc back to the panel
  await click(440, 462);
  await waitFor('a picture replaces the panel', async () =>
    page.evaluate(() => document.getElementById('screen').width !== 640 ||
      Array.from(document.getElementById('screen').getContext('2d').getImageData(10, 150, 1, 1).data.slice(0, 3)).join(',') !== '73,73,73'));
  await sleep(1500);
  const sky = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(Math.floor(c.width / 2), 2, 1, 1).data;
    return [d[0], d[1], d[2]];
  });
  check(sky[2] > sky[0] && sky[2] > 60, `sky on top of the picture (${sky.join(',')})`);
  await page.keyboard.press('Escape');
  await waitFor('the panel comes back', async () => (await pixel(10, 150)) === '73,73,73');

  // Fly (the key F): the picture; W held moves it; Esc brings the panel back
  // with the camera fields changed
  const cameraFields = await area(488, 38, 72, 64);
  const pictureArea = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let sum = 0;
    for (let i = 0; i < d.length; ++i) sum = (sum * 31 + d[i]) >>> 0;
    return sum;
  });
  await page.keyboard.press('KeyF');
  await waitFor('Fly shows a picture', async () =>
    page.evaluate(() => document.getElementById('screen').width !== 640 ||
      Array.from(document.getElementById('screen').getContext('2d').getImageData(10, 150, 1, 1).data.slice(0, 3)).join(',') !== '73,73,73'));
  await sleep(500);
  const still = await pictureArea();
  await page.keyboard.down('KeyW');
  await sleep(700);
  const moving = await pictureArea();
  await page.keyboard.up('KeyW');
  check(moving !== still, 'W held moves the picture');
  await sleep(500);
  await page.keyboard.press('Escape');
  await waitFor('the panel comes back after Fly', async () => (await pixel(10, 150)) === '73,73,73');
  check((await area(488, 38, 72, 64)) !== cameraFields, 'the camera fields changed after Fly');

  // Save DEM as KEPT.DEM through the requester; it is there after a reload
  await menu(140, 0);
  await sleep(500);
  await click(106, 108);
  await page.keyboard.press('Space');
  await page.keyboard.down('Shift');
  await page.keyboard.type('KEPT', { delay: 50 });
  await page.keyboard.up('Shift');
  await page.keyboard.press('Period');
  await page.keyboard.down('Shift');
  await page.keyboard.type('DEM', { delay: 50 });
  await page.keyboard.up('Shift');
  await page.keyboard.press('Enter');
  await sleep(300);
  await click(20, 55);
  await sleep(2500);  // the page stores its files every second
  await page.reload();
  await waitFor('the panel appears after a reload', async () => (await pixel(10, 150)) === '73,73,73');
  const kept = await page.evaluate(() => Module.FS.readdir('/home/zeltamar'));
  check(kept.includes('KEPT.DEM'), `the saved landscape is there after a reload (${kept.join(' ')})`);
  const listed = await page.locator('#files').textContent();
  check(listed.includes('KEPT.DEM'), 'the page lists it for download');

  // Alt-Q ends the program; the page offers to start again
  await page.keyboard.press('Alt+KeyQ');
  await waitFor('the page offers to start again', async () => page.locator('#ended').isVisible());
} catch (e) {
  console.log('FAIL ' + e.stack);
  failed = true;
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(failed ? 'web test failed' : 'web test passed');
process.exit(failed ? 1 : 0);
