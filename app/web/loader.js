// The page's loader: downloads every file the game needs (the script, the module, the data) with
// one bar over all their bytes, hands them to the module, and once the game runs registers the
// service worker that keeps them for offline starts. The sizes come from build.json (written by
// scripts/web_pack.py): a compressed download's Content-Length is not the size of its bytes.
/* global Module */
(function () {
  'use strict';
  var fill = document.getElementById('fill');
  var status = document.getElementById('status');
  // What the bar counted, for the tests: Module.cranksetLoad.{total, loaded, files}.
  var load = { total: 0, loaded: 0, files: {} };
  Module.cranksetLoad = load;

  function megabytes(bytes) { return (bytes / 1e6).toFixed(1); }

  function show() {
    var percent = load.total ? Math.min(100, Math.floor((100 * load.loaded) / load.total)) : 0;
    fill.style.width = percent + '%';
    status.textContent = 'Loading ' + percent + '% (' + megabytes(load.loaded) + ' of ' + megabytes(load.total) + ' MB)';
    document.body.dataset.loadPercent = String(percent);
  }

  function failed(what) {
    status.textContent = 'Could not load the game: ' + what + '. Check the connection and reload the page.';
    fill.style.background = '#e76f51';
    document.body.dataset.ended = 'load';
  }

  // The whole file as an ArrayBuffer, counting its bytes as they arrive.
  function download(name) {
    return fetch(name).then(function (response) {
      if (!response.ok) throw new Error(name + ' (HTTP ' + response.status + ')');
      function counted(bytes) {
        load.files[name] = (load.files[name] || 0) + bytes;
        load.loaded += bytes;
        show();
      }
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function (buffer) { counted(buffer.byteLength); return buffer; });
      }
      var reader = response.body.getReader();
      var chunks = [];
      var size = 0;
      function next() {
        return reader.read().then(function (part) {
          if (part.done) {
            var whole = new Uint8Array(size);
            var at = 0;
            chunks.forEach(function (c) { whole.set(c, at); at += c.length; });
            return whole.buffer;
          }
          chunks.push(part.value);
          size += part.value.length;
          counted(part.value.length);
          return next();
        });
      }
      return next();
    });
  }

  function registerWorker() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js').catch(function (err) {
      console.warn('crankset: offline start not available (' + err + ')');
    });
  }

  fetch('build.json', { cache: 'no-cache' })
    .then(function (response) {
      if (!response.ok) throw new Error('build.json (HTTP ' + response.status + ')');
      return response.json();
    })
    .then(function (build) {
      build.load.forEach(function (name) { load.total += build.files[name].size; });
      show();
      return Promise.all(build.load.map(download));
    })
    .then(function (buffers) {
      var script = buffers[0], wasm = buffers[1], data = buffers[2];
      status.textContent = 'Starting…';
      // The module takes its binary and its data package from here instead of fetching them.
      Module.wasmBinary = wasm;
      Module.getPreloadedPackage = function (name) { return /crankset\.data$/.test(name) ? data : null; };
      Module.locateFile = function (path) { return new URL(path, location.href).href; };
      var previous = Module.onRuntimeInitialized;
      Module.onRuntimeInitialized = function () {
        if (previous) previous();
        registerWorker();
      };
      var tag = document.createElement('script');
      tag.src = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
      tag.onerror = function () { failed('crankset.js would not run'); };
      document.body.appendChild(tag);
    })
    .catch(function (err) { failed(err.message || String(err)); });
})();
