// The browser build's glue, run inside the module before main(): the page's query string becomes
// the command line, the data folder lives on IndexedDB, and the page hears when the run ends.
/* global Module, FS, IDBFS, ENV, addRunDependency, removeRunDependency */

// Input scripts in the module's files: "?input=ADDRESS" is downloaded (relative to the page, or
// any address that allows it) to cranksetInputPath before main() runs, so a shared recording
// replays from a link; "?record=NAME" records to cranksetRecordFolder/NAME, which the page offers
// to the player as a download (Module.cranksetReadRecording).
Module.cranksetInputPath = '/input/script.txt';
Module.cranksetRecordFolder = '/recordings';

// A recording's file name: the last part of NAME, letters, digits, '.', '_' and '-' only.
Module.cranksetRecordingName = function (name) {
  var base = name.split('/').pop().replace(/[^A-Za-z0-9._-]/g, '_');
  return base === '' || /^\.+$/.test(base) ? 'crankset-input.txt' : base;
};

// "?seed=1&autoplay&report" -> --seed 1 --autoplay --report json. An autoplay run is the
// deterministic one (a fixed frame time, as --headless on the desktop), so it implies --headless.
// Sets Module.cranksetInputUrl and Module.cranksetRecordName when the query names them.
Module.cranksetArguments = function (search) {
  var args = [];
  var params = new URLSearchParams(search);
  var given = {};
  params.forEach(function (value, key) {
    given[key] = true;
    if (key === 'report' && value === '') value = 'json';
    if (key === 'input') {
      Module.cranksetInputUrl = value;
      value = Module.cranksetInputPath;
    }
    if (key === 'record') {
      Module.cranksetRecordName = Module.cranksetRecordingName(value);
      value = Module.cranksetRecordFolder + '/' + Module.cranksetRecordName;
    }
    args.push('--' + key);
    if (value !== '') args.push(value);
  });
  if (given.autoplay && !given.headless) args.push('--headless');
  if (!given.screen && !given.headless && !given.autoplay) {
    args.push('--screen', Math.round(window.innerWidth) + 'x' + Math.round(window.innerHeight));
  }
  return args;
};
if (!Module.arguments) Module.arguments = Module.cranksetArguments(location.search);

// The data folder: XDG_DATA_HOME/crankset, on a file system that the browser keeps in IndexedDB.
// It is read before main() runs, and written back after each frame that changed it.
var cranksetStore = { mount: '/save', readable: true, busy: false, again: false, idle: [] };
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  ENV.XDG_DATA_HOME = cranksetStore.mount;
  FS.mkdir(cranksetStore.mount);
  FS.mount(IDBFS, {}, cranksetStore.mount);
  addRunDependency('crankset-store');
  FS.syncfs(true, function (err) {
    if (err) {
      // Never write over a store that could not be read: this run keeps its saves in memory.
      cranksetStore.readable = false;
      console.error('crankset: the saved games in this browser could not be read (' + err + '); ' +
                    'this run does not save');
    }
    removeRunDependency('crankset-store');
  });
});

// The input script of ?input= and the folder of ?record=. A script that cannot be downloaded is
// not written: the game then stops with its own message about the missing script (exit code 2).
Module.preRun.push(function () {
  if (Module.cranksetRecordName !== undefined) FS.mkdir(Module.cranksetRecordFolder);
  var url = Module.cranksetInputUrl;
  if (url === undefined) return;
  FS.mkdir(Module.cranksetInputPath.replace(/\/[^/]*$/, ''));
  addRunDependency('crankset-input');
  fetch(url)
    .then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.arrayBuffer();
    })
    .then(function (bytes) { FS.writeFile(Module.cranksetInputPath, new Uint8Array(bytes)); })
    .catch(function (err) { console.error('crankset: the input script ' + url + ' could not be downloaded (' + err.message + ')'); })
    .then(function () { removeRunDependency('crankset-input'); });
});

// What the session has recorded so far (the file is flushed every frame), as bytes.
Module.cranksetReadRecording = function () {
  return FS.readFile(Module.cranksetRecordFolder + '/' + Module.cranksetRecordName);
};

Module.cranksetSync = function () {
  var s = cranksetStore;
  if (!s.readable) return;
  if (s.busy) {
    s.again = true;
    return;
  }
  s.busy = true;
  FS.syncfs(false, function (err) {
    s.busy = false;
    if (err) console.error('crankset: saving to the browser failed (' + err + '); tried again after the next change');
    if (s.again) {
      s.again = false;
      Module.cranksetSync();
      return;
    }
    var waiting = s.idle;
    s.idle = [];
    waiting.forEach(function (f) { f(); });
  });
};

// Resolves once every save so far is in IndexedDB.
Module.cranksetSaved = function () {
  return new Promise(function (resolve) {
    if (!cranksetStore.busy) resolve();
    else cranksetStore.idle.push(resolve);
  });
};

// A file of the module's file system as base64 (screenshots of the tests).
Module.cranksetReadFile = function (path) {
  var bytes = FS.readFile(path);
  var text = '';
  for (var i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
};

Module.cranksetFirstFrame = function () {
  if (Module.onCranksetFirstFrame) Module.onCranksetFirstFrame();
};

Module.cranksetEnded = function (code) {
  Module.cranksetSaved().then(function () {
    if (Module.onCranksetEnded) Module.onCranksetEnded(code);
  });
};

// Browsers start sound only after a gesture: resume the audio on the first tap or key.
(function () {
  function resume() {
    if (typeof AL !== 'undefined' && AL.currentCtx && AL.currentCtx.audioCtx.state !== 'running') {
      AL.currentCtx.audioCtx.resume();
    }
  }
  ['pointerdown', 'touchend', 'keydown'].forEach(function (type) {
    window.addEventListener(type, resume, { capture: true, passive: true });
  });
})();
