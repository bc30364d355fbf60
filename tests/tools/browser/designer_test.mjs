// The seal designer (`kelvarion serve`) in a real browser: Chromium driven
// by puppeteer-core. Fills fields and sees the preview change (the
// preview's SVG compared with the one the command draws), downloads every
// format and reads it back, keeps templates, uploads a PDF and stamps and
// signs it, and holds the server to its security rules.
//
//   node designer_test.mjs KELVARION_COMMAND
//
// Chromium is found on PATH (chromium, chromium-browser) or in
// KELVARION_CHROMIUM. Exits 77 (a skip for ctest) with the reason only when
// no browser can be started; every other failure fails.
import {spawn, execFileSync} from 'node:child_process';
import {test, after, before} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const command = process.argv[2];
if (!command) {
  console.error('usage: node designer_test.mjs KELVARION_COMMAND');
  process.exit(2);
}

let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch (error) {
  console.error(`puppeteer-core is not installed beside this test (scripts/install-deps.sh runs npm ci in ${path.dirname(new URL(import.meta.url).pathname)}): ${error.message}`);
  process.exit(1);
}

function findChromium() {
  if (process.env.KELVARION_CHROMIUM) return process.env.KELVARION_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    for (const dir of (process.env.PATH || '').split(':')) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return null;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvarion-designer-'));
const downloads = path.join(work, 'downloads');
fs.mkdirSync(downloads);

const chromium = findChromium();
if (!chromium) {
  console.log('SKIP: no Chromium found (chromium on PATH, or KELVARION_CHROMIUM): the designer was not tested in a browser');
  process.exit(77);
}
let browser;
try {
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-dev-shm-usage'];
  // Chromium's sandbox cannot start as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({executablePath: chromium, args, headless: true,
    userDataDir: path.join(work, 'profile')});
} catch (error) {
  console.log(`SKIP: Chromium (${chromium}) cannot start: ${error.message.split('\n')[0]}`);
  fs.rmSync(work, {recursive: true, force: true});
  process.exit(77);
}

// --- The server -------------------------------------------------------------

// Starts `kelvarion serve` on a free port; resolves to its address, token
// and the milliseconds it took to print it.
function startServer(extra = [], env = {}) {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn(command, ['serve', '--port', '0', ...extra], {
      env: {...process.env, XDG_DATA_HOME: path.join(work, 'data'), TMPDIR: temporary, ...env},
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    let err = '';
    child.stdout.on('data', (data) => {
      out += data;
      const match = /(http:\/\/[^\s/]+)\/\?token=([0-9a-f]+)/.exec(out);
      if (match) resolve({child, base: match[1], token: match[2], url: match[0], started, err: () => err});
    });
    child.stderr.on('data', (data) => { err += data; });
    child.on('exit', (code) => reject(new Error(`kelvarion serve exited (${code}): ${err}`)));
  });
}

// The servers' temporary folder: their uploads' folders are made in it.
const temporary = path.join(work, 'tmp');
fs.mkdirSync(temporary);

const servers = [];
async function server(extra, env) {
  const s = await startServer(extra, env);
  servers.push(s);
  return s;
}

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, {recursive: true, force: true});
});


// --- Helpers -----------------------------------------------------------------

const problems = [];
async function openDesigner(s) {
  const page = await browser.newPage();
  await page.setViewport({width: 1400, height: 1800});
  // A loaded machine (the suite runs in parallel) may be slow; the figures
  // are measured, not asserted.
  page.setDefaultTimeout(90000);
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    // The 400s are the refusals the tests provoke, each shown beside its field.
    if (message.type() === 'error' && !/status of 400/.test(message.text())) problems.push(`console: ${message.text()}`);
  });
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  await page.goto(s.url);
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForFunction(() => Number(document.body.dataset.previews || 0) > 0);
  return page;
}

async function previews(page) {
  return page.evaluate(() => Number(document.body.dataset.previews || 0));
}

// Waits until every change has its preview (none on its way).
async function settled(page) {
  await page.waitForFunction(() => !designer.state.sending);
}

async function typeInto(page, selector, text) {
  await page.click(selector, {clickCount: 3});
  await page.keyboard.press('Backspace');
  await page.type(selector, text);
  await settled(page);
}

async function downloaded(name, since) {
  const file = path.join(downloads, name);
  for (let i = 0; i < 1200; ++i) {
    if (fs.existsSync(file) && fs.statSync(file).mtimeMs >= since && !fs.existsSync(file + '.crdownload')) {
      return fs.readFileSync(file);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no download ${name}`);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// A one-page A4 PDF.
function onePagePdf() {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << >> >>'];
  let pdf = '%PDF-1.7\n';
  const offsets = [];
  objects.forEach((o, i) => {
    offsets.push(pdf.length);
    pdf += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const start = pdf.length;
  pdf += `xref\n0 4\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}`;
  pdf += `trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n${start}\n%%EOF\n`;
  return Buffer.from(pdf, 'latin1');
}

// --- Tests ---------------------------------------------------------------------

let main;
let mainPage;
before(async () => {
  main = await server();
  mainPage = await openDesigner(main);
  const usable = performance.now() - main.started;
  console.log(`figure: the page usable ${usable.toFixed(0)} ms after the server was started`);
});

test('typing a field changes the preview, which is the SVG the command draws', async () => {
  const page = mainPage;
  const before = await page.evaluate(() => designer.state.lastSvg);
  const timings = [];
  const watch = (response) => {
    if (!response.url().includes('/api/preview')) return;
    const match = /dur=([0-9.]+)/.exec(response.headers()['server-timing'] || '');
    if (match) timings.push(Number(match[1]));
  };
  page.on('response', watch);
  await page.select('#emblem', 'none');
  await settled(page);
  // Typed as a person types, a key at a time.
  await page.click('#preset-fields [data-field="name"]', {clickCount: 3});
  await page.keyboard.press('Backspace');
  await page.type('#preset-fields [data-field="name"]', '南京市玄武区测试设计有限公司', {delay: 40});
  await settled(page);
  page.off('response', watch);
  const svg = await page.evaluate(() => designer.state.lastSvg);
  assert.notEqual(svg, before);
  assert.equal(await page.$eval('#fields [name="text1"]', (e) => e.value), '南京市玄武区测试设计有限公司');
  // The command draws the same seal from the same preset and fields.
  const drawn = execFileSync(command, ['render', '--preset', 'company', '--sample', '--name', '南京市玄武区测试设计有限公司',
    '--emblem', 'none', '-f', 'svg', '-o', '-'], {env: {...process.env, XDG_DATA_HOME: path.join(work, 'data')}}).toString('utf8');
  assert.equal(svg, drawn);
  // The preview is shown at true size: 42 mm is 42 CSS millimetres at zoom 1.
  await page.select('#zoom', '1');
  const width = await page.$eval('#seal-box', (e) => e.getBoundingClientRect().width);
  assert.ok(Math.abs(width - (42 * 96) / 25.4) < 1.5, `the seal is ${width} px wide`);
  assert.ok(timings.length > 3, 'previews were answered while typing');
  console.log(`figure: preview answers over ${timings.length} typed changes, server time median ${median(timings).toFixed(2)} ms, slowest ${Math.max(...timings).toFixed(2)} ms`);
});

test('a field out of range shows its message beside it; the layout check marks the seal and fit mends it', async () => {
  const page = mainPage;
  await typeInto(page, '#fields [name="width"]', '-5');
  const message = await page.$eval('.message[data-for="width"]', (e) => e.textContent);
  assert.match(message, /width/);
  assert.equal(await page.$eval('#fields [name="width"]', (e) => e.getAttribute('aria-invalid')), 'true');
  await typeInto(page, '#fields [name="width"]', '42');
  assert.equal(await page.$eval('.message[data-for="width"]', (e) => e.textContent), '');

  // Narrow the arc until the characters overlap: a finding beside the
  // fields it names, characters marked on the seal, fit enabled.
  await typeInto(page, '#fields [name="text1ArcAngle"]', '60');
  assert.ok(await page.$eval('#findings', (e) => e.children.length) > 0);
  assert.ok(await page.$$eval('#findings-overlay rect', (e) => e.length) > 0);
  assert.match(await page.$eval('.message[data-for="text1ArcAngle"]', (e) => e.textContent), /overlap/);
  assert.equal(await page.$eval('#fit', (e) => e.disabled), false);
  await page.click('#fit');
  await page.waitForFunction(() => document.querySelector('#findings').children.length === 0);
  assert.notEqual(await page.$eval('#fields [name="text1ArcAngle"]', (e) => e.value), '60');
});

test('presets fill their named fields, and a rule preset reports on the seal', async () => {
  const page = mainPage;
  await page.select('#preset', 'invoice');
  await page.waitForFunction(() => document.querySelector('#preset-fields [data-field="tax-number"]')?.value !== '');
  await settled(page);
  assert.equal(await page.$eval('#rule', (e) => e.value), 'invoice-2011-7');
  await page.click('#rule-check');
  await page.waitForSelector('#rule-report table');
  assert.match(await page.$eval('#rule-report p', (e) => e.textContent), /passes|does not pass/);
  await page.select('#preset', 'company');
  await settled(page);
});

test('each download is the format asked for', async () => {
  const page = mainPage;
  const expect = {
    png: (b) => {
      assert.equal(b.subarray(1, 4).toString('latin1'), 'PNG');
      // 42 mm at the 600 dpi asked for.
      const width = b.readUInt32BE(16);
      assert.ok(Math.abs(width - (42 / 25.4) * 600) <= 2, `PNG ${width} pixels wide`);
    },
    svg: (b) => assert.equal(b.toString('utf8'), mainSvg),
    pdf: (b) => {
      assert.equal(b.subarray(0, 5).toString('latin1'), '%PDF-');
      const file = path.join(work, 'check.pdf');
      fs.writeFileSync(file, b);
      execFileSync('qpdf', ['--check', file]);
    },
    bmp: (b) => assert.equal(b.subarray(0, 2).toString('latin1'), 'BM'),
    template: (b) => {
      // The template line: Base64 of the fixed record, opened again by the page.
      assert.match(b.toString('latin1'), /^[A-Za-z0-9+/=]{2376}\n$/);
      templateText = b.toString('latin1').trim();
    },
    json: (b) => {
      const seal = JSON.parse(b.toString('utf8'));
      assert.equal(seal.shape, 1);
      assert.equal(seal.text1, '南京市玄武区测试设计有限公司');
    },
  };
  await typeInto(page, '#preset-fields [data-field="name"]', '南京市玄武区测试设计有限公司');
  let templateText = '';
  const mainSvg = await page.evaluate(() => designer.state.lastSvg);
  for (const [format, check] of Object.entries(expect)) {
    const since = Date.now() - 1000;
    await page.click(`.downloads button[data-format="${format}"]`);
    check(await downloaded(format === 'template' ? 'seal.txt' : `seal.${format}`, since));
  }
  // The template text opens into the fields.
  await typeInto(page, '#preset-fields [data-field="name"]', '别的公司');
  page.once('dialog', (dialog) => dialog.accept(templateText));
  await page.click('#template-text');
  await page.waitForFunction(() => document.querySelector('#fields [name="text1"]').value === '南京市玄武区测试设计有限公司');
  await settled(page);
  // Back to the preset the next tests type into.
  await page.select('#preset', 'company');
  await page.waitForSelector('#preset-fields [data-field="name"]');
  await settled(page);
  await typeInto(page, '#preset-fields [data-field="name"]', '南京市玄武区测试设计有限公司');
});

test('templates are saved with previews, listed, loaded, renamed and deleted', async () => {
  const page = mainPage;
  await typeInto(page, '#template-name', '测试章');
  await page.click('#template-save');
  await page.waitForSelector('#templates li[data-name="测试章"] img');
  assert.match(await page.$eval('#templates li[data-name="测试章"] img', (e) => e.src), /^data:image\/png;base64,/);

  await typeInto(page, '#preset-fields [data-field="name"]', '别的公司');
  await page.evaluate(() => [...document.querySelectorAll('#templates li[data-name="测试章"] button')][0].click());
  await page.waitForFunction(() => document.querySelector('#fields [name="text1"]').value === '南京市玄武区测试设计有限公司');

  page.once('dialog', (dialog) => dialog.accept('改名章'));
  await page.evaluate(() => [...document.querySelectorAll('#templates li[data-name="测试章"] button')][1].click());
  await page.waitForSelector('#templates li[data-name="改名章"]');
  page.once('dialog', (dialog) => dialog.accept());
  await page.evaluate(() => [...document.querySelectorAll('#templates li[data-name="改名章"] button')][2].click());
  await page.waitForFunction(() => !document.querySelector('#templates li[data-name="改名章"]'));

  // A bad name is said beside the name field.
  await typeInto(page, '#template-name', '');
  await page.click('#template-save');
  await page.waitForFunction(() => document.querySelector('.message[data-for="name"]').textContent !== '');
});

test('a PDF is uploaded, shown, the seal dragged onto it and the stamped file downloaded', async () => {
  const page = mainPage;
  const input = path.join(work, 'contract.pdf');
  const original = onePagePdf();
  fs.writeFileSync(input, original);
  const upload = await page.$('#document-file');
  await upload.uploadFile(input);
  await page.waitForSelector('#thumbnails img');
  await page.waitForFunction(() => document.querySelector('#page').complete && document.querySelector('#page').naturalWidth > 0);
  assert.equal(await page.$eval('#page', (e) => e.naturalWidth), 900);
  const mark = await page.$('#stamp-mark');
  await page.$eval('#page-box', (e) => e.scrollIntoView());
  const box = await mark.boundingBox();
  const pageBox = await (await page.$('#page')).boundingBox();
  // Drag the seal's centre to 100 mm from the left, 150 mm from the top.
  const k = 900 / (595 / 72 * 25.4);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(pageBox.x + 100 * k, pageBox.y + 150 * k, {steps: 5});
  await page.mouse.up();
  await typeInto(page, '#stamp-rotation', '15');
  const since = Date.now() - 1000;
  await page.click('#stamp-button');
  const stamped = await downloaded('contract-stamped.pdf', since);
  // An incremental update: the original bytes come first, unchanged.
  assert.ok(stamped.length > original.length);
  assert.ok(stamped.subarray(0, original.length).equals(original));
  const out = path.join(work, 'stamped.pdf');
  fs.writeFileSync(out, stamped);
  execFileSync('qpdf', ['--check', out]);
  // The seal's ink where it was dragged: the page drawn by pdftoppm is red
  // about (100 mm, 150 mm) and white far from it.
  const ppm = execFileSync('pdftoppm', ['-r', '25.4', out]).toString('latin1');
  const [, w] = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm);
  const header = /^P6\s+\d+\s+\d+\s+255\s/.exec(ppm)[0].length;
  const pixel = (x, y) => {
    const at = header + (y * Number(w) + x) * 3;
    return [ppm.charCodeAt(at), ppm.charCodeAt(at + 1), ppm.charCodeAt(at + 2)];
  };
  let red = 0;
  for (let y = 130; y <= 170; ++y) {
    for (let x = 80; x <= 120; ++x) {
      const [r, g, b] = pixel(x, y);
      if (r > 150 && g < 120 && b < 120) red += 1;
    }
  }
  assert.ok(red > 20, `${red} red pixels where the seal was put`);
  assert.deepEqual(pixel(20, 20), [255, 255, 255]);
});

test('with a certificate the stamped PDF is signed (pdfsig reads the signature)', async () => {
  const key = path.join(work, 'key.pem');
  const cert = path.join(work, 'cert.pem');
  const p12 = path.join(work, 'signer.p12');
  const password = 'designer-test-' + Math.random().toString(36).slice(2);
  const env = {...process.env, KELVARION_TEST_SECRET: password};
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '30',
    '-subj', '/CN=Designer Test Signer'], {stdio: 'ignore'});
  execFileSync('openssl', ['pkcs12', '-export', '-inkey', key, '-in', cert, '-out', p12,
    '-passout', 'env:KELVARION_TEST_SECRET'], {env, stdio: 'ignore'});
  const signing = await server(['--certificate', p12, '--password-env', 'KELVARION_TEST_SECRET'],
    {KELVARION_TEST_SECRET: password});
  assert.ok(!signing.err().includes(password) && !signing.url.includes(password));
  const page = await openDesigner(signing);
  assert.equal(await page.$eval('#sign-label', (e) => e.hidden), false);
  const input = path.join(work, 'to-sign.pdf');
  fs.writeFileSync(input, onePagePdf());
  await (await page.$('#document-file')).uploadFile(input);
  await page.waitForSelector('#thumbnails img');
  // Clicked in the page: the page's pictures may still be moving the
  // layout as they arrive.
  await page.$eval('#stamp-sign', (e) => e.click());
  assert.equal(await page.$eval('#stamp-sign', (e) => e.checked), true);
  const since = Date.now() - 1000;
  await page.$eval('#stamp-button', (e) => e.click());
  const signed = await downloaded('to-sign-signed.pdf', since);
  const out = path.join(work, 'signed.pdf');
  fs.writeFileSync(out, signed);
  let report = '';
  try {
    report = execFileSync('pdfsig', [out]).toString();
  } catch (error) {
    report = String(error.stdout);  // a self-signed certificate is not trusted: pdfsig says so, exit 2
  }
  assert.match(report, /Signature #1/);
  assert.match(report, /Designer Test Signer/);
  assert.match(report, /Signature is Valid/);
  await page.close();
});

test('security: the token, the Origin, the size limits, no path from a request', async () => {
  const limited = await server(['--max-upload', '1']);
  const post = (s, p, body, headers = {}) => fetch(`${s.base}${p}`, {method: 'POST',
    headers: {'Content-Type': 'application/json', Origin: s.base, ...headers}, body});
  const seal = JSON.stringify({seal: {shape: 1, width: 40, height: 40, text1: 'ACME'}});

  // No token, a wrong token: 403, for the page and the interface alike.
  assert.equal((await fetch(`${main.base}/`)).status, 403);
  assert.equal((await fetch(`${main.base}/?token=${'0'.repeat(32)}`)).status, 403);
  assert.equal((await fetch(`${main.base}/api/catalogue`)).status, 403);
  assert.equal((await post(main, '/api/preview', seal)).status, 403);
  assert.equal((await post(main, `/api/preview?token=${main.token}`, seal)).status, 200);
  // A page of another site, or no Origin at all: 403.
  assert.equal((await post(main, `/api/preview?token=${main.token}`, seal, {Origin: 'http://evil.example'})).status, 403);
  assert.equal((await fetch(`${main.base}/api/preview?token=${main.token}`, {method: 'POST', body: seal})).status, 403);
  // A token in a page of another site's fetch is still a foreign Origin.
  assert.equal((await post(main, `/api/templates/delete?token=${main.token}`, '{"name":"x"}',
    {Origin: 'http://127.0.0.1.evil.example'})).status, 403);
  // An upload over the limit: 413 before it is read.
  const big = Buffer.alloc(2 * 1024 * 1024, 0x20);
  assert.equal((await fetch(`${limited.base}/api/documents?token=${limited.token}`, {method: 'POST',
    headers: {Origin: limited.base, 'Content-Type': 'application/octet-stream'}, body: big})).status, 413);
  // A path where the page sends a name: refused, and nothing opened.
  const secret = path.join(work, 'emblem.bmp');
  fs.writeFileSync(secret, 'BM');
  for (const [p, body, field] of [
    ['/api/preview', {seal: {shape: 1, width: 40, height: 40, emblem: secret}}, 'emblem'],
    ['/api/preview', {seal: {shape: 1, width: 40, height: 40, emblem: 'file:///etc/passwd'}}, 'emblem'],
    ['/api/conformance', {seal: {shape: 1, width: 40, height: 40}, rule: '/etc/passwd'}, 'rule'],
    ['/api/conformance', {seal: {shape: 1, width: 40, height: 40}, rule: '../../etc/company.rule'}, 'rule'],
  ]) {
    const answer = await post(main, `${p}?token=${main.token}`, JSON.stringify(body));
    assert.equal(answer.status, 400, `${p} ${JSON.stringify(body)}`);
    assert.equal((await answer.json()).field, field);
  }
  // A document's name is the server's: no path reaches the file system.
  assert.equal((await fetch(`${main.base}/api/documents/..%2F..%2Fetc%2Fpasswd/file?token=${main.token}`)).status, 404);
  // Every answer carries the policy.
  const pageAnswer = await fetch(main.url);
  assert.match(pageAnswer.headers.get('content-security-policy'), /default-src 'none'; script-src 'self'/);
  assert.equal(pageAnswer.headers.get('x-frame-options'), 'DENY');
  // The page broke none of it: no script error, no blocked resource.
  assert.deepEqual(problems, []);
});

// Last: it ends the servers.
test('each server ends cleanly on SIGTERM and leaves no upload behind', async () => {
  assert.ok(fs.readdirSync(temporary).length > 0, 'the uploads were kept in the temporary folder');
  for (const s of servers) {
    s.child.removeAllListeners('exit');
    const ended = new Promise((resolve) => s.child.on('exit', (code, signal) => resolve({code, signal})));
    s.child.kill('SIGTERM');
    const {code, signal} = await ended;
    // A sanitizer's report (a leak found at exit) makes the exit status nonzero.
    assert.equal(code, 0, `kelvarion serve ended with ${code ?? signal}: ${s.err()}`);
  }
  assert.deepEqual(fs.readdirSync(temporary), []);
});
