#!/usr/bin/env node
// Face boxes from MediaPipe's own face-detection runtime (@mediapipe/face_detection in
// Debian's headless Chromium), for the short-range and the full-range model.
//
//   node run.js [--dense] --out FILE IMAGE...
//
// The package's 'full' model is its sparse variant; --dense serves the package's dense
// full-range file in its place, the one the audit bundles. A loopback server serves the
// page, the package's files and the images; every other request is aborted.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const { chromium } = require('playwright-core');

const MP_DIR = path.join(__dirname, 'node_modules', '@mediapipe', 'face_detection');
const SPARSE = 'face_detection_full_range_sparse.tflite';
const DENSE = 'face_detection_full_range.tflite';
const CHROMIUM_ARGS = ['--no-sandbox', '--disable-background-networking', '--disable-component-update',
  '--no-first-run', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];

function parseArgs(argv) {
  const args = { dense: false, out: null, images: [] };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--dense') args.dense = true;
    else if (argv[i] === '--out') args.out = path.resolve(argv[++i]);
    else args.images.push(path.resolve(argv[i]));
  }
  if (!args.out || args.images.length === 0) {
    console.error('usage: node run.js [--dense] --out FILE IMAGE...');
    process.exit(2);
  }
  return args;
}

function serve(args) {
  const server = http.createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    let file = null;
    if (url === '/' || url === '/index.html') file = path.join(__dirname, 'index.html');
    let m = /^\/mp\/([A-Za-z0-9_.-]+)$/.exec(url);
    if (m && !m[1].startsWith('.')) file = path.join(MP_DIR, args.dense && m[1] === SPARSE ? DENSE : m[1]);
    m = /^\/img\/(\d+)$/.exec(url);
    if (m && Number(m[1]) < args.images.length) file = args.images[Number(m[1])];
    if (!file) { res.writeHead(404).end(); return; }
    fs.readFile(file, (err, body) => {
      if (err) { res.writeHead(404).end(); return; }
      const type = file.endsWith('.html') ? 'text/html' : file.endsWith('.js') ? 'text/javascript'
        : file.endsWith('.wasm') ? 'application/wasm' : 'application/octet-stream';
      res.writeHead(200, { 'Content-Type': type }).end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const server = await serve(args);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
  try {
    const page = await browser.newPage();
    await page.route('**/*', (route) => (route.request().url().startsWith(origin + '/') ? route.continue() : route.abort()));
    await page.goto(origin + '/index.html');
    await page.waitForFunction(() => window.harnessReady === true);
    const images = {};
    for (const model of ['short', 'full']) {
      await page.evaluate((m) => window.harness.init(m), model);
      for (let i = 0; i < args.images.length; i++) {
        const r = await page.evaluate((u) => window.harness.detect(u), `${origin}/img/${i}`);
        const name = path.basename(args.images[i]);
        images[name] = images[name] || { width: r.width, height: r.height, mean_rgb: r.meanRgb };
        images[name][model] = r.faces;
        console.error(`${name} ${model}: ${r.faces.length} face(s)`);
      }
    }
    const meta = {
      runtime: '@mediapipe/face_detection@0.4.1657300184 in headless Chromium (GPU graph on SwiftShader)',
      full_range_model: args.dense ? DENSE + ' (served in place of the sparse one)' : SPARSE,
      boxes: 'normalised [x centre, y centre, width, height]; keypoints normalised [x, y]',
    };
    fs.writeFileSync(args.out, JSON.stringify({ meta, images }, null, 1) + '\n');
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => { console.error(e && e.stack || String(e)); process.exit(1); });
