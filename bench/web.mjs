// Benchmarks of the browser build (scripts/bench runs them after scripts/web), in headless chromium
// on a server on 127.0.0.1, written as Google Benchmark JSON to bench-results/bench_web.json:
//  - web_size: the wasm, the packed content and the script, raw and gzip (level 9);
//  - web_first_menu_frame: from opening the page to the menu's first frame (the page's clock starts
//    at the navigation), a first visit and one with the build kept by the service worker;
//  - web_yard_frame_cpu: the yard's frame CPU time through a scripted cannon flight (headless, so the
//    same content and work on both sides without the GPU), the browser against the native build;
//  - web_memory_flights: the heap through ten minutes of scripted cannon flights (fourteen, each paid
//    in coins), sampled as it runs: what it holds after the first minute, at the end, and at most.
//
//   node bench/web.mjs [OUT.json]        (TY_NATIVE_GAME: the desktop build to compare with)
import {mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {gzipSync} from 'node:zlib';

import {cannonShot, finishRun, launchBrowser, nativeRun, pageRoot, reportNow, runUrl, source, startPageServer,
  waitForEnd} from '../tests/web/harness.mjs';

const out = process.argv[2] || join(source, 'bench-results/bench_web.json');
const benchmarks = [];
const add = (name, time, counters = {}) => {
  benchmarks.push({name, run_name: name, run_type: 'iteration', repetitions: 1, repetition_index: 0,
    threads: 1, iterations: 1, real_time: time, cpu_time: time, time_unit: 'ms', ...counters});
  console.log(name, JSON.stringify({ms: time, ...counters}));
};
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// ---- sizes ----
const size = (file) => {
  const bytes = readFileSync(join(pageRoot, file));
  return {raw: bytes.length, gzip: gzipSync(bytes, {level: 9}).length};
};
const wasm = size('tumbleyard.wasm'), data = size('tumbleyard.data'), js = size('tumbleyard.js');
add('web_size', 0, {wasm_bytes: wasm.raw, wasm_gzip_bytes: wasm.gzip, content_bytes: data.raw,
  content_gzip_bytes: data.gzip, script_bytes: js.raw, script_gzip_bytes: js.gzip});

const site = await startPageServer();
const browser = await launchBrowser();
try {
  // ---- page open to the menu's first frame ----
  const first = [], kept = [];
  for (let i = 0; i < 5; ++i) {
    const context = await browser.newContext({viewport: {width: 960, height: 540}});
    const page = await context.newPage();
    first.push((await finishRun(page, site.base, ['--frames', '2'])).startup.firstFrameAt * 1000);
    await page.waitForFunction(async () => (await navigator.serviceWorker.ready).active !== null);
    kept.push((await finishRun(page, site.base, ['--frames', '2'])).startup.firstFrameAt * 1000);
    await context.close();
  }
  add('web_first_menu_frame/first_visit', median(first), {runs: first.length, slowest_ms: Math.max(...first)});
  add('web_first_menu_frame/kept_build', median(kept), {runs: kept.length, slowest_ms: Math.max(...kept)});

  // ---- the yard's frame CPU time, browser against native ----
  const flight = ['--headless', '--scene', '1', '--fixed-dt', '0.02', '--frames', '1000', '--spawn', 'cannon'];
  const web = [], native = [];
  for (let i = 0; i < 3; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    web.push((await finishRun(page, site.base, flight, cannonShot)).frameCpu.meanMs);
    await context.close();
    native.push(nativeRun(flight, cannonShot).frameCpu.meanMs);
  }
  add('web_yard_frame_cpu', median(web), {native_ms: median(native), ratio: median(web) / median(native)});

  // ---- memory through ten minutes of flights ----
  // Every 41 s: walk from the start to the cannon by its yellow ring, climb in, raise the barrel,
  // fire, fly and land (paid in coins), then reload the yard from the pause panel.
  const script = [];
  for (let t = 0; t + 41 <= 600; t += 41) {
    script.push(`${t + 0.5} axis Horizontal -0.345`, `${t + 0.5} axis Vertical 0.939`, `${t + 13.5} axis Horizontal 0`,
      `${t + 13.5} axis Vertical 0`, `${t + 14} tap E`, `${t + 14.5} axis Vertical -1`, `${t + 14.8} axis Vertical 0`,
      `${t + 15.1} tap Mouse0`, `${t + 40} click PauseButton`, `${t + 40.5} click ReloadButton`);
  }
  const args = ['--headless', '--scene', '1', '--fixed-dt', '0.02', '--frames', String(600 / 0.02)];
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(runUrl(site.base, args, script));
  const samples = [];
  while (!(await page.evaluate(() => window.tumbleyard.done))) {
    const r = await reportNow(page).catch(() => null);
    if (r && r.memory) samples.push({frame: r.frames, heap: r.memory.heapBytes});
    await page.waitForTimeout(250);
  }
  const end = await waitForEnd(page);
  await context.close();
  const nativeEnd = nativeRun(args, script);
  const settled = samples.filter((s) => s.frame >= 60 / 0.02);
  const mb = (b) => Math.round(b / 1048576 * 100) / 100;
  add('web_memory_flights', 0, {
    samples: samples.length, flights_paid_coins: end.coins, native_coins: nativeEnd.coins,
    heap_after_1min_mb: mb(settled.length ? settled[0].heap : NaN), heap_end_mb: mb(end.memory.heapBytes),
    heap_max_after_1min_mb: mb(Math.max(...settled.map((s) => s.heap))), wasm_memory_mb: mb(end.memory.reservedBytes),
    native_heap_end_mb: mb(nativeEnd.memory.heapBytes),
  });
} finally {
  await browser.close();
  await site.close();
}

mkdirSync(dirname(out), {recursive: true});
writeFileSync(out, JSON.stringify({
  context: {date: new Date().toISOString(), executable: 'chromium (headless) + build/web', library_build_type: 'release'},
  benchmarks,
}, null, 2) + '\n');
console.log(`written to ${out}`);
