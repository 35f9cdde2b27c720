// The browser's side of the platform layer, linked into the game's script (--js-library):
//  - the saves: the folder /saves is IndexedDB's (IDBFS), read in before main runs and written back
//    after a change at most once a second, and at once when the page is hidden or closed;
//  - HTTP: the browser's fetch, with the same timeout and size cap as the desktop's libcurl;
//  - the end of a --frames run: the page learns it once the run's saves are in IndexedDB.

mergeInto(LibraryManager.library, {
  $TySaves__deps: ['$FS', '$IDBFS'],
  $TySaves__postset: 'addOnPreRun(function() { TySaves.mount(); });',
  $TySaves: {
    dir: '/saves',
    minGap: 1000,  // ms between syncs of a steady stream of changes
    dirty: false,
    busy: false,
    last: 0,
    timer: null,
    waiters: [],
    urgent: false,
    mount: function() {
      FS.mkdir(TySaves.dir);
      FS.mount(IDBFS, {}, TySaves.dir);
      // The store's default folder is under XDG_DATA_HOME: this one.
      ENV['XDG_DATA_HOME'] = TySaves.dir;
      addRunDependency('ty-saves');
      FS.syncfs(true, function(err) {
        if (err) console.warn('tumbleyard: the saves could not be read from IndexedDB:', err);
        removeRunDependency('ty-saves');
      });
      var now = function() { TySaves.flush(null); };
      document.addEventListener('visibilitychange', function() {
        if (document.visibilityState === 'hidden') now();
      });
      window.addEventListener('pagehide', now);
    },
    changed: function() {
      TySaves.dirty = true;
      TySaves.schedule();
    },
    schedule: function() {
      if (TySaves.busy || TySaves.timer !== null || !TySaves.dirty) return;
      var wait = Math.max(0, TySaves.last + TySaves.minGap - performance.now());
      TySaves.timer = setTimeout(function() {
        TySaves.timer = null;
        TySaves.sync();
      }, wait);
    },
    // Writes the saves now, or right after the sync under way; `done` runs once they are in.
    flush: function(done) {
      if (done) TySaves.waiters.push(done);
      if (!TySaves.dirty && !done) return;
      TySaves.dirty = true;
      if (TySaves.busy) {
        TySaves.urgent = true;
        return;
      }
      if (TySaves.timer !== null) {
        clearTimeout(TySaves.timer);
        TySaves.timer = null;
      }
      TySaves.sync();
    },
    sync: function() {
      if (!TySaves.dirty) return;
      TySaves.busy = true;
      TySaves.dirty = false;
      TySaves.urgent = false;
      var waiting = TySaves.waiters;
      TySaves.waiters = [];
      FS.syncfs(false, function(err) {
        if (err) console.warn('tumbleyard: the saves could not be written to IndexedDB:', err);
        TySaves.busy = false;
        TySaves.last = performance.now();
        waiting.forEach(function(w) { w(); });
        if (TySaves.urgent) TySaves.sync();
        else TySaves.schedule();
      });
    },
  },

  // What --report would write now (window.tumbleyard.now() in page.js).
  $TyReportNow__postset: "Module['reportNow'] = function() { return JSON.parse(UTF8ToString(_ty_web_report_now())); };",
  $TyReportNow: {},

  ty_web_saves_changed__deps: ['$TySaves', '$TyReportNow'],
  ty_web_saves_changed: function() { TySaves.changed(); },

  ty_web_finished__deps: ['$TySaves'],
  ty_web_finished: function(reportPtr, code) {
    var text = UTF8ToString(reportPtr);
    TySaves.flush(function() {
      var report = null;
      try {
        report = JSON.parse(text);
      } catch (e) {
        console.error('tumbleyard: the run report is not JSON:', e);
      }
      if (Module['onRunFinished']) Module['onRunFinished'](report, code);
    });
  },

  // ---- sound ----
  // Browsers start a page's sound only in answer to the player: the first touch, click or key
  // resumes the audio context OpenAL made (its own hook waits for touchstart, which Chrome does not
  // count as one).
  ty_web_audio_started__deps: ['$AL'],
  ty_web_audio_started: function() {
    var resume = function() {
      var c = AL.currentCtx;
      if (c && c.audioCtx && c.audioCtx.state === 'suspended') c.audioCtx.resume();
    };
    ['pointerup', 'touchend', 'click', 'keydown'].forEach(function(type) {
      document.addEventListener(type, resume, true);
    });
  },

  // ---- HTTP ----
  $TyFetch: {next: 1, all: {}},
  ty_fetch_start__deps: ['$TyFetch'],
  ty_fetch_start: function(urlPtr, maxBytes, timeoutMs) {
    var id = TyFetch.next++;
    var t = {done: false, status: 0, body: null, error: '', overflow: false, controller: new AbortController()};
    TyFetch.all[id] = t;
    var finish = function(error) {
      if (t.done) return;
      clearTimeout(t.timer);
      t.error = t.error || error || '';
      t.done = true;
    };
    t.timer = setTimeout(function() {
      t.error = 'timed out after ' + timeoutMs + ' ms';
      t.controller.abort();
    }, timeoutMs);
    var chunks = [], size = 0;
    fetch(UTF8ToString(urlPtr), {signal: t.controller.signal, credentials: 'omit', redirect: 'follow'})
      .then(function(response) {
        t.status = response.status;
        // A redirect may lead only to http or https, as on the desktop (fetch itself follows no other).
        if (!/^https?:/i.test(response.url)) throw new Error('redirected to an address that is not http or https');
        var reader = response.body.getReader();
        var pump = function() {
          return reader.read().then(function(part) {
            if (part.done) return;
            size += part.value.length;
            if (size > maxBytes) {
              t.overflow = true;
              t.controller.abort();
              return;
            }
            chunks.push(part.value);
            return pump();
          });
        };
        return pump();
      })
      .then(function() {
        var body = new Uint8Array(Math.min(size, maxBytes));
        var at = 0;
        chunks.forEach(function(c) {
          body.set(c, at);
          at += c.length;
        });
        t.body = body;
        finish('');
      })
      .catch(function(e) {
        finish(t.overflow ? '' : (t.controller.signal.aborted && !t.error ? 'cancelled' : String(e && e.message || e)));
      });
    return id;
  },
  ty_fetch_done__deps: ['$TyFetch'],
  ty_fetch_done: function(id) { return TyFetch.all[id] && TyFetch.all[id].done ? 1 : 0; },
  ty_fetch_status__deps: ['$TyFetch'],
  ty_fetch_status: function(id) { return TyFetch.all[id].status; },
  ty_fetch_overflow__deps: ['$TyFetch'],
  ty_fetch_overflow: function(id) { return TyFetch.all[id].overflow ? 1 : 0; },
  ty_fetch_size__deps: ['$TyFetch'],
  ty_fetch_size: function(id) {
    var t = TyFetch.all[id];
    return t.body && !t.overflow ? t.body.length : 0;
  },
  ty_fetch_copy__deps: ['$TyFetch'],
  ty_fetch_copy: function(id, out) { HEAPU8.set(TyFetch.all[id].body, out); },
  ty_fetch_error__deps: ['$TyFetch'],
  ty_fetch_error: function(id, out, room) {
    var e = TyFetch.all[id].error;
    if (!e) return 0;
    return stringToUTF8(e, out, room);
  },
  ty_fetch_cancel__deps: ['$TyFetch'],
  ty_fetch_cancel: function(id) {
    var t = TyFetch.all[id];
    if (t && !t.done) t.controller.abort();
  },
  ty_fetch_free__deps: ['$TyFetch'],
  ty_fetch_free: function(id) {
    var t = TyFetch.all[id];
    if (t) clearTimeout(t.timer);
    delete TyFetch.all[id];
  },
});
