// What the browser build fetches: the promotion document and its picture through the browser's
// fetch fill the house ad (the test's promotion server allows the page's origin), and once opened
// the page starts and plays with the network cut (its service worker keeps the build).
import assert from 'node:assert/strict';
import {createServer} from 'node:http';
import {after, before, test} from 'node:test';

import {cannonShot, finishRun, launchBrowser, startPageServer} from './harness.mjs';
import {encodePng} from './picture.mjs';

let site;
before(async () => {
  site = await startPageServer();
});
after(async () => {
  await site?.close();
});

// The promotion server of the content's settings, answered on loopback by a server of the test's.
async function promotionServer(doc) {
  const hits = {};
  const icon = encodePng(64, 64, [255, 0, 255]);
  const server = createServer((req, res) => {
    hits[req.url] = (hits[req.url] || 0) + 1;
    const cors = {'Access-Control-Allow-Origin': '*'};
    if (req.url === '/tallowby/data.json') res.writeHead(200, {...cors, 'Content-Type': 'application/json'}).end(JSON.stringify(doc(server)));
    else if (req.url === '/icon.png') res.writeHead(200, {...cors, 'Content-Type': 'image/png'}).end(icon);
    else res.writeHead(404, cors).end();
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return {server, hits, port: server.address().port, close: () => new Promise((ok) => server.close(ok))};
}

test('a promotion document fetched by the browser fills the house ad', async () => {
  const promo = await promotionServer((s) => ({
    IsEnabled: 'true', Id: 'com.other.game', Text: 'Try Rocketyard!',
    IconUrl: `http://127.0.0.1:${s.address().port}/icon.png`,
  }));
  // The content names promo.tumbleyard.example; the browser finds it on the test's server.
  const browser = await launchBrowser([`--host-resolver-rules=MAP promo.tumbleyard.example 127.0.0.1:${promo.port}`]);
  try {
    const page = await browser.newPage();
    const report = await finishRun(page, site.base, ['--headless', '--scene', '1', '--frames', '600']);
    assert.equal(report.houseAd.state, 'filled');
    assert.equal(report.houseAd.text, 'Try Rocketyard!');
    assert.equal(promo.hits['/tallowby/data.json'], 1);
    assert.equal(promo.hits['/icon.png'], 1);
  } finally {
    await browser.close();
    await promo.close();
  }
});

test('once opened, the page starts and plays a scripted run with the network cut', async () => {
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    await finishRun(page, site.base, ['--headless', '--frames', '10']);
    // The service worker has kept the whole build.
    await page.waitForFunction(async () => {
      const reg = await navigator.serviceWorker.ready;
      const keys = await caches.keys();
      if (!reg.active || keys.length !== 1) return false;
      const kept = await (await caches.open(keys[0])).keys();
      return kept.some((r) => r.url.endsWith('/tumbleyard.wasm')) && kept.some((r) => r.url.endsWith('/tumbleyard.data'));
    }, null, {timeout: 60000, polling: 250});
    await context.setOffline(true);
    const report = await finishRun(page, site.base,
      ['--headless', '--scene', '1', '--fixed-dt', '0.02', '--frames', '1000', '--spawn', 'cannon'], cannonShot);
    assert.ok(report.coins > 100);
    await context.close();
  } finally {
    await browser.close();
  }
});
