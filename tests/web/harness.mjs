// What the browser tests share: the page of build/web/ served on 127.0.0.1, Debian's chromium
// driven by playwright-core, and runs of the page with the game's flags and an input script.
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {chromium} from 'playwright-core';

import {serve} from '../../web/serve.mjs';
import {decodePng} from './picture.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const source = resolve(here, '../..');
export const pageRoot = process.env.TY_WEB_PAGE || join(source, 'build/web');
// The desktop build the browser's results are held against (scripts/test builds it first).
export const nativeGame = process.env.TY_NATIVE_GAME || join(source, 'build/clang/tumbleyard');

// The chromium on PATH (or TY_CHROMIUM): users' browsers may live elsewhere than Debian's.
export function chromiumPath() {
  if (process.env.TY_CHROMIUM) return process.env.TY_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (scripts/deps.sh installs Debian\'s)');
}

// Headless chromium with WebGL2 in software (SwiftShader), sound allowed without a gesture, and
// none of the background traffic a closed network refuses.
export async function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: chromiumPath(),
    args: [
      ...extraArgs,
      '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader',
      '--ignore-gpu-blocklist',
      '--autoplay-policy=no-user-gesture-required',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-quic',
      '--no-first-run',
    ],
  });
}

// Serves the page (and whatever `extra` answers) on a free port of 127.0.0.1.
export async function startPageServer(options = {}) {
  const server = await serve({root: pageRoot, port: 0, ...options});
  return {server, base: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((ok) => server.close(ok))};
}

// The page's address for a run: `args` the game's flags, `script` the input script's lines.
export function runUrl(base, args = [], script = null) {
  let url = `${base}?args=${encodeURIComponent(args.join(' '))}`;
  if (script !== null) url += `&script=${encodeURIComponent(script.join('|'))}`;
  return url;
}

// Opens a run in `page` and waits for it to end (it must have --frames); its report.
export async function finishRun(page, base, args, script = null, timeout = 240000) {
  await page.goto(runUrl(base, args, script));
  return waitForEnd(page, timeout);
}

export async function waitForEnd(page, timeout = 240000) {
  await page.waitForFunction(() => window.tumbleyard && window.tumbleyard.done, null, {timeout, polling: 200});
  const end = await page.evaluate(() => window.tumbleyard);
  if (end.exitCode !== 0 || !end.report) throw new Error(`the run ended with code ${end.exitCode}:\n${end.log.join('\n')}`);
  return end.report;
}

// What --report would write now, in a running page.
export function reportNow(page) {
  return page.evaluate(() => window.tumbleyard.now());
}

// Waits until `test(report)` holds for the running game's report; that report.
export async function waitForReport(page, test, what, timeout = 120000) {
  const until = Date.now() + timeout;
  let last = null;
  while (Date.now() < until) {
    last = await reportNow(page).catch(() => null);
    if (last && test(last)) return last;
    await page.waitForTimeout(250);
  }
  throw new Error(`timed out waiting for ${what}; the last report's shown: ${JSON.stringify(last && last.shown)}`);
}

// The centre of a control the report lists, in the page's CSS pixels.
export async function controlCentre(page, report, name) {
  const rect = report.ui.controls[name];
  if (!rect) throw new Error(`no control ${name} on screen: ${Object.keys(report.ui.controls).join(', ')}`);
  const ratio = await page.evaluate(() => window.devicePixelRatio);
  return {x: (rect[0] + rect[2] / 2) / ratio, y: (rect[1] + rect[3] / 2) / ratio};
}

// Touches a control once it is on screen and not covered (a real touch, as a finger gives it).
export async function tap(page, name, timeout = 60000) {
  const report = await waitForReport(
    page, (r) => r.ui && r.ui.controls && r.ui.controls[name] && !(name in r.ui.covered), `${name} on screen`, timeout);
  const at = await controlCentre(page, report, name);
  await page.touchscreen.tap(at.x, at.y);
  return report;
}

// A windowed start's first screens: the consent form (answered No), then the advert it leads to.
export async function answerFirstStart(page) {
  await tap(page, 'AdConsentNo');
  const report = await waitForReport(page, (r) => r.shown.length > 0 && (r.ui.controls.AdCloseButton ||
    !Object.keys(r.ui.controls).some((n) => n.startsWith('Ad'))), 'the advert or the menu');
  if (report.ui.controls.AdCloseButton) await tap(page, 'AdCloseButton');
  await waitForReport(page, (r) => !Object.keys(r.ui.controls).some((n) => n.startsWith('Ad')), 'the adverts gone');
}

// The native build's report for the same flags (headless) and script.
export function nativeRun(args, script = null) {
  const dir = mkdtempSync(join(tmpdir(), 'ty-native-'));
  try {
    const flags = [...args, '--data-dir', join(dir, 'data'), '--report', join(dir, 'report.json')];
    if (script !== null) {
      writeFileSync(join(dir, 'script.txt'), script.join('\n') + '\n');
      flags.push('--script', join(dir, 'script.txt'));
    }
    execFileSync(nativeGame, flags, {stdio: 'pipe'});
    return JSON.parse(readFileSync(join(dir, 'report.json'), 'utf8'));
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// The page's picture now, decoded (and kept in TY_WEB_SHOTS/NAME.png when that folder is set).
export async function screenshot(page, name) {
  const png = await page.screenshot();
  if (process.env.TY_WEB_SHOTS) writeFileSync(join(process.env.TY_WEB_SHOTS, `${name}.png`), png);
  return decodePng(png);
}

// The yard's cannon shot (tests/support/yard_run.h): get in, raise the barrel, fire.
export const cannonShot = ['1.5 tap E', '2.0 axis Vertical -1', '2.3 axis Vertical 0', '2.6 tap Mouse0'];
