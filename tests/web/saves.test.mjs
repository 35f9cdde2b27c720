// Playing in the browser: a scripted cannon flight pays what the desktop build pays for the same
// script, within a stated drift; the coins and a Build-mode creation outlive a reload and a closed
// tab (IndexedDB); SHARE in the flight's replay downloads its clip.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {after, before, test} from 'node:test';

import {cannonShot, finishRun, launchBrowser, nativeRun, startPageServer} from './harness.mjs';

let browser, site;
before(async () => {
  site = await startPageServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

const flight = ['--headless', '--scene', '1', '--fixed-dt', '0.02', '--frames', '1000', '--spawn', 'cannon'];

// How far the browser build's payout may drift from the desktop build's for one scripted flight: a
// twentieth of it, at least 5 coins. The two builds' floating point differs (wasm against x86, and
// their libraries built apart round a few operations differently), so a flight of some hundred
// physics steps comes down a little apart; the score counts its seconds in the air, and a flight a
// few frames longer or shorter pays a few coins more or less. A flight that went elsewhere or was
// scored differently lies well outside it.
const coinDrift = (nativeCoins) => Math.max(5, nativeCoins * 0.05);

test('a scripted cannon flight pays the desktop build\'s coins within 5% (the builds\' floating point differs)', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const web = await finishRun(page, site.base, flight, cannonShot);
  const native = nativeRun(flight, cannonShot);
  assert.ok(native.coins > 100, `the desktop's flight paid ${native.coins}`);
  assert.ok(Math.abs(web.coins - native.coins) <= coinDrift(native.coins),
    `the browser's flight paid ${web.coins}, the desktop's ${native.coins}: more than ${coinDrift(native.coins)} apart`);
  assert.equal(web.ragdoll.isLyingDown, true);
  await context.close();
});

test('the coins and a Build-mode creation outlive a reload and a closed tab', async () => {
  const context = await browser.newContext();
  let page = await context.newPage();
  const paid = await finishRun(page, site.base, flight, cannonShot);
  assert.ok(paid.coins > 100);
  // A trampoline ahead, a few steps to the right a ramp, then Save (tests/scenario/build_test.cpp).
  const build = ['--headless', '--scene', '1', '--mode', 'Build', '--fixed-dt', '0.02', '--frames', '225'];
  const saved = await finishRun(page, site.base, build, [
    '0.5 click PropButton0', '1.2 click BuildConfirmButton', '1.5 axis Horizontal 1', '2.5 axis Horizontal 0',
    '3.0 click PropButton5', '3.5 click BuildConfirmButton', '4.0 click SaveCreationButton']);
  assert.equal(saved.build.message, 'Creation saved: 2 props');
  assert.equal(saved.coins, paid.coins);

  // The tab is closed; a new one in the same browser profile finds both.
  await page.close();
  page = await context.newPage();
  const loaded = await finishRun(page, site.base, ['--headless', '--scene', '1', '--mode', 'Build', '--fixed-dt', '0.02',
    '--frames', '75'], ['0.5 click LoadCreationButton']);
  assert.equal(loaded.coins, paid.coins);
  assert.equal(loaded.build.message, 'Creation loaded: 2 props');
  assert.deepEqual(loaded.build.placed.map((p) => p.template), saved.build.placed.map((p) => p.template));
  loaded.build.placed.forEach((p, i) => p.position.forEach((v, axis) =>
    assert.ok(Math.abs(v - saved.build.placed[i].position[axis]) < 1e-3)));
  await context.close();
});

// The flight lands at about 15 s; R opens its replay at 17 s and SHARE makes the clip a frame at a
// time (the page has no threads), which the page then downloads under the clip's name.
test('SHARE in the replay of a flight downloads its clip, an animated WebP', async () => {
  const context = await browser.newContext({acceptDownloads: true});
  const page = await context.newPage();
  const downloaded = page.waitForEvent('download', {timeout: 240000});
  const run = ['--headless', '--scene', '1', '--fixed-dt', '0.02', '--frames', '1400', '--spawn', 'cannon'];
  const r = await finishRun(page, site.base, run, [...cannonShot, '17.0 tap R', '17.5 click ReplayShareButton']);
  assert.equal(r.replay.open, true);
  assert.equal(r.replay.message, 'The clip was downloaded.');
  const download = await downloaded;
  assert.match(download.suggestedFilename(), /^tumbleyard-\d{8}-\d{6}\.webp$/);
  const clip = readFileSync(await download.path());
  assert.equal(clip.toString('latin1', 0, 4), 'RIFF');
  assert.equal(clip.toString('latin1', 8, 12), 'WEBP');
  assert.equal(clip.readUInt32LE(4) + 8, clip.length, 'the RIFF size is the file\'s');
  // An animation: its header, then frames lasting as long as the replay, at 30 a second.
  assert.ok(clip.includes('ANIM', 12, 'latin1'));
  let frames = 0, ms = 0;
  for (let at = 12; at + 8 <= clip.length;) {
    const size = clip.readUInt32LE(at + 4);
    if (clip.toString('latin1', at, at + 4) === 'ANMF') {
      ++frames;
      ms += clip.readUIntLE(at + 8 + 12, 3);
    }
    at += 8 + size + (size & 1);
  }
  assert.ok(Math.abs(ms / 1000 - r.replay.length) < 0.1, `the clip lasts ${ms} ms, the replay ${r.replay.length} s`);
  assert.ok(frames > r.replay.length * 15, `${frames} frames for ${r.replay.length} s`);
  await context.close();
});
