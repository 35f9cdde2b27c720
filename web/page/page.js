// The page around the game: the flags from the query string, the canvas, the portrait hint, the
// fullscreen button, offline play, and window.tumbleyard for whoever drives the page.
//
//   index.html?args=--scene%201%20--frames%20900&script=0.5%20tap%20H|2%20tap%20P
//
// `args` holds the game's flags separated by spaces, `script` an input script with "|" between its
// lines. When a run given --frames ends, window.tumbleyard becomes {done: true, report: {...}} (the
// report --report writes), once the run's saves are in IndexedDB.
(function () {
  'use strict';

  const params = new URLSearchParams(location.search);
  const args = (params.get('args') || '').split(' ').filter((a) => a.length > 0);
  const script = params.get('script');
  const scriptFile = '/input-script.txt';
  if (script !== null) args.push('--script', scriptFile);
  const headless = args.includes('--headless');

  const canvas = document.getElementById('canvas');
  const loading = document.getElementById('loading');
  const status = document.getElementById('status');
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  if (!headless) document.body.classList.add('windowed');

  // now(): what --report would write at this moment (for whoever drives the page; null before the start).
  const now = () => (window.Module && window.Module.reportNow ? window.Module.reportNow() : null);
  window.tumbleyard = {done: false, report: null, exitCode: null, log: [], now: now};
  const log = (line) => {
    const t = window.tumbleyard.log;
    if (t.length < 2000) t.push(line);
  };

  // The safe area (notches, rounded corners, a gesture bar) as the browser gives it, in CSS pixels.
  const safeProbe = document.createElement('div');
  safeProbe.style.cssText = 'position:fixed;left:0;top:0;visibility:hidden;pointer-events:none;' +
    'padding:env(safe-area-inset-top,0px) env(safe-area-inset-right,0px) env(safe-area-inset-bottom,0px) ' +
    'env(safe-area-inset-left,0px)';
  document.body.appendChild(safeProbe);

  let started = false;
  // The game keeps its controls inside the safe area; it counts in the canvas's pixels.
  const applySafeArea = () => {
    if (!started || !Module._ty_web_set_safe_area) return;
    const s = getComputedStyle(safeProbe), k = window.devicePixelRatio || 1;
    const px = (v) => (parseFloat(v) || 0) * k;
    Module._ty_web_set_safe_area(px(s.paddingLeft), px(s.paddingTop), px(s.paddingRight), px(s.paddingBottom));
  };
  window.addEventListener('resize', applySafeArea);
  const portrait = window.matchMedia('(orientation: portrait)');
  const applyOrientation = () => {
    // A windowed game waits while the phone is held upright (the hint covers it).
    if (started && !headless && Module._ty_web_set_paused) Module._ty_web_set_paused(portrait.matches ? 1 : 0);
  };
  portrait.addEventListener('change', applyOrientation);

  window.Module = {
    canvas: canvas,
    arguments: args,
    preRun: [
      () => {
        if (script !== null) FS.writeFile(scriptFile, script.split('|').join('\n'));
      },
    ],
    postRun: [
      () => {
        started = true;
        loading.classList.add('gone');
        applySafeArea();
        applyOrientation();
      },
    ],
    print: (text) => {
      log(text);
      console.log(text);
    },
    printErr: (text) => {
      log(text);
      console.warn(text);
    },
    setStatus: (text) => {
      if (text) status.textContent = text;
    },
    // The end of a --frames run (or of a start that found nothing to run: no report, exit code 2).
    onRunFinished: (report, exitCode) => {
      loading.classList.add('gone');
      // A player's run ends only when they quit: the page offers the game again.
      if (!args.includes('--frames') && !headless) {
        const ended = document.getElementById('ended');
        ended.classList.add('shown');
        ended.addEventListener('click', () => location.reload());
      }
      window.tumbleyard = {done: true, report: report, exitCode: exitCode, log: window.tumbleyard.log, now: now};
      document.dispatchEvent(new CustomEvent('tumbleyard-done', {detail: report}));
    },
    onAbort: (what) => {
      status.textContent = 'The game stopped: ' + what;
      loading.classList.remove('gone');
      window.tumbleyard.aborted = String(what);
    },
  };
  // ---- full screen ----
  const button = document.getElementById('fullscreen');
  const root = document.documentElement;
  const isFullscreen = () => !!(document.fullscreenElement || document.webkitFullscreenElement);
  const onFullscreen = () => {
    document.body.classList.toggle('fullscreen', isFullscreen());
    // Held upright, a phone in full screen turns to landscape by itself where the browser lets it.
    if (isFullscreen() && screen.orientation && screen.orientation.lock)
      screen.orientation.lock('landscape').catch(() => {});
  };
  document.addEventListener('fullscreenchange', onFullscreen);
  document.addEventListener('webkitfullscreenchange', onFullscreen);
  button.addEventListener('click', () => {
    const request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (request) Promise.resolve(request.call(root, {navigationUI: 'hide'})).catch(() => {});
    canvas.focus();
  });
  // Started from the home screen the page is full screen already.
  if (window.matchMedia('(display-mode: fullscreen)').matches) document.body.classList.add('fullscreen');

  // ---- offline play ----
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('tumbleyard: no offline copy:', e));
  }

  const game = document.createElement('script');
  game.src = 'tumbleyard.js';
  game.onerror = () => {
    status.textContent = 'The game could not be loaded.';
  };
  document.body.appendChild(game);
})();
