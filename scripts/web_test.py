#!/usr/bin/env python3
"""The browser build's tests, in Debian's Chromium (headless, WebGL 2 on SwiftShader).

Chromium is driven through its DevTools protocol over a pipe (--remote-debugging-pipe), with
nothing but Python's standard library. Usage: scripts/web_test.py BUILD_WEB_DIR (scripts/web test
runs it). Checks:
  1. the seed-1 autoplay report equals the desktop headless report, "state_hash" included
     ("wall_seconds" aside, see MAY_DIFFER);
  2. screenshots of the room, a race and the garage at 540x1170 (build/web/screens/);
  3. a reload keeps the saves: after the autoplay (which buys and paints a bike), a new page load
     reports what the desktop reports on the same saves, and the paintings are the same files;
  4. the installable app (check_app): the files are served compressed, the loading bar counts
     every file's bytes, Chromium finds the manifest and its icons installable, the service worker
     caches the build, nothing lies over the game, the first tap goes full screen, and a second
     load starts with the server gone.
  5. recorded races replay across (check_replays): a race played from a script of taps and
     recorded in the browser (?record=, saved through the page's download link) replays headless on
     the desktop to the same report, "state_hash" included, and a desktop recording of the same
     race replays in the browser (?input=ADDRESS) to the desktop's report.
Figures (start to first frame, run times, the windowed frame time) are printed at the end.
"""
import base64
import collections
import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

import web_serve

ROOT = Path(__file__).resolve().parent.parent
SCREEN_W, SCREEN_H = 540, 1170
# Frames of the seed-1 autoplay that show each screen (the autoplay is deterministic).
SHOTS = {"room": 300, "race": 3000, "garage": 8800}


def fail(message):
    print(f"web test: FAILED: {message}", file=sys.stderr)
    sys.exit(1)


def say(message):
    print(f"web test: {message}", file=sys.stderr)


class Browser:
    """Headless Chromium and one page, spoken to over the DevTools pipe."""

    def __init__(self, profile):
        chromium = shutil.which(os.environ.get("CHROMIUM", "chromium"))
        if not chromium:
            fail("no chromium on PATH (set CHROMIUM to its path)")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        args = [
            chromium, "--headless=new", "--remote-debugging-pipe", f"--user-data-dir={profile}",
            "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
            f"--window-size={SCREEN_W},{SCREEN_H}", "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-quic", "--autoplay-policy=no-user-gesture-required", "about:blank",
        ]
        # Chromium will not start as root with its sandbox; only then is it switched off.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        def pipes_at_3_and_4():
            # Chromium reads the protocol from fd 3 and writes it to fd 4. Copies first, so that
            # neither pipe end is overwritten by the other's move.
            read_end, write_end = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self._log = open(Path(profile).parent / "chromium.log", "wb")
        self._process = subprocess.Popen(args, pass_fds=(3, 4, to_browser_r, from_browser_w),
                                         preexec_fn=pipes_at_3_and_4, stdout=self._log, stderr=self._log)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self.console = []
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self._session = self.call("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True})["sessionId"]
        self.call("Runtime.enable", session=True)
        self.call("Page.enable", session=True)
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": SCREEN_W, "height": SCREEN_H, "deviceScaleFactor": 1, "mobile": True}, session=True)

    def _read_message(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                fail("chromium closed the DevTools pipe")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=False):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self._session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._read_message()
            if reply.get("method") == "Runtime.consoleAPICalled":
                self.console.append(" ".join(str(a.get("value", "")) for a in reply["params"]["args"]))
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    fail(f"{method}: {reply['error']}")
                return reply["result"]

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": await_promise}, session=True)
        if "exceptionDetails" in result:
            fail(f"page script failed: {expression}: {result['exceptionDetails'].get('text')}")
        return result["result"].get("value")

    def open(self, url):
        self.console.clear()
        self.call("Page.navigate", {"url": url}, session=True)

    def wait_for(self, expression, timeout, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value not in (None, False, ""):
                return value
            time.sleep(0.1)
        fail(f"timed out after {timeout} s waiting for {what}; the page's console said:\n  " +
             "\n  ".join(self.console[-20:]))

    def run_to_end(self, url, timeout=600):
        """Opens url, waits for the run to end, returns (exit code, printed text, seconds)."""
        start = time.monotonic()
        self.open(url)
        code = self.wait_for("document.body && document.body.dataset.ended", timeout, f"the run of {url} to end")
        return int(code), self.evaluate("document.getElementById('output').textContent"), time.monotonic() - start

    def close(self):
        try:
            self.call("Browser.close")
        except SystemExit:
            pass
        self._process.wait(timeout=10)


def serve(folder):
    """The page as scripts/web serve sends it (compressed), on a free port."""
    return web_serve.start(folder)


def last_json(text):
    for line in reversed(text.strip().splitlines()):
        line = line.strip()
        if line.startswith("{"):
            return json.loads(line)
    fail(f"no JSON report in the page's output:\n{text[-2000:]}")


def native_binary():
    """The desktop game of the same sources (release preset), brought up to date."""
    say("building the desktop game for the comparison (release preset)")
    if not (ROOT / "build/release/CMakeCache.txt").exists():
        subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release", "--target", "crankset", f"-j{os.cpu_count()}"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    return ROOT / "build/release/app/crankset"


def native_report(binary, data_dir, *args):
    env = {**os.environ, "SDL_VIDEODRIVER": "offscreen", "SDL_AUDIODRIVER": "dummy", "ALSOFT_DRIVERS": "null"}
    start = time.monotonic()
    out = subprocess.run([str(binary), "--data-dir", str(data_dir), "--report", "json", *args], env=env,
                         check=True, capture_output=True, text=True).stdout
    return last_json(out), time.monotonic() - start


# The only key that may differ between the browser and the desktop: the run's own wall time.
# The state hash is equal too: the game's math is the engine's own (engine/math/elementary.h),
# never the C library's, whose rounding differs between Emscripten's musl and glibc.
MAY_DIFFER = {"wall_seconds"}


def differences(web, desktop):
    keys = sorted(set(web) | set(desktop))
    return [k for k in keys if k not in MAY_DIFFER and web.get(k) != desktop.get(k)]


def race_script():
    """A whole race by taps on the default 720x1280 screen, as an input script: taps at the
    results' Collect button (anywhere pedals in the room and the race) six times a second, and at
    the race button once it has risen (36 s into a first visit to the room). 7,451 frames: the
    race, its prize collected and the room again."""
    taps = [(frame, 360, 730) for frame in range(60, 7460, 10)]
    taps += [(frame, 360, 67) for frame in range(2255, 2420, 30)]
    return "".join(f"{frame} tap {x} {y}\n" for frame, x, y in sorted(taps))


def check_replays(browser, base, web_dir, binary, work):
    """A race recorded in the browser replays on the desktop, and one recorded on the desktop in
    the browser, each to the report of the side that recorded it."""
    say("5. a race recorded in the browser replays on the desktop, and the other way round")
    served = web_dir / "replays"  # beside the page, for ?input= to download
    served.mkdir(exist_ok=True)
    downloads, replay_dir, record_dir = work / "downloads", work / "replay-desktop", work / "record-desktop"
    for folder in (downloads, replay_dir, record_dir):
        folder.mkdir()
    try:
        (served / "race.txt").write_text(race_script())
        # The browser plays the race from the script and records it; the player's link saves it.
        code, text, _ = browser.run_to_end(
            base + "?headless&input=replays/race.txt&record=browser-race.txt&report&data-dir=/tmp/record-race")
        recorded_in_browser = last_json(text)
        if code != 0 or not recorded_in_browser.get("races"):
            fail(f"the recorded race ended with code {code}, races {recorded_in_browser.get('races')}")
        browser.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(downloads)})
        if browser.evaluate("(function(){var a=document.getElementById('recording');"
                            "if(a.hidden)return false;a.click();return a.download;})()") != "browser-race.txt":
            fail("the page did not offer the recording as browser-race.txt")
        recording = downloads / "browser-race.txt"
        deadline = time.monotonic() + 30
        while not recording.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        if not recording.exists():
            fail(f"the recording was not downloaded (the folder holds {sorted(os.listdir(downloads))})")
        replayed, _ = native_report(binary, replay_dir, "--headless", "--input", str(recording))
        diff = differences(replayed, recorded_in_browser)
        if diff:
            fail(f"the desktop's replay of the browser's race differs in {', '.join(diff)}")

        # The desktop records the same race; the browser replays that recording.
        desktop_recording = served / "desktop-race.txt"
        recorded_on_desktop, _ = native_report(binary, record_dir, "--headless", "--input",
                                               str(served / "race.txt"), "--record", str(desktop_recording))
        if recording.read_bytes() != desktop_recording.read_bytes():
            fail("the browser and the desktop recorded the same race differently")
        code, text, _ = browser.run_to_end(
            base + "?headless&input=replays/desktop-race.txt&report&data-dir=/tmp/replay-race")
        diff = differences(last_json(text), recorded_on_desktop)
        if code != 0 or diff:
            fail(f"the browser's replay of the desktop's race ended with code {code}, differing in {', '.join(diff)}")
        say(f"  equal both ways: {replayed['frames']} frames, place {replayed['races'][0]['place']}, "
            f"state_hash {replayed['state_hash']}")
    finally:
        shutil.rmtree(served, ignore_errors=True)


def files_under(folder):
    return {str(p.relative_to(folder)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(Path(folder).rglob("*.png"))}


def check_compressed(web_dir, base):
    """Each file comes as the .br or .gz beside it when the request accepts one, else as itself."""
    for name in ("index.html", "crankset.js", "crankset.wasm", "crankset.data"):
        original = (web_dir / name).read_bytes()
        for accept, coding in (("gzip, deflate, br", "br"), ("gzip", "gzip"), ("br;q=0, gzip", "gzip"), ("", None)):
            request = urllib.request.Request(base + name, headers={"Accept-Encoding": accept})
            with urllib.request.urlopen(request) as response:
                body, got = response.read(), response.headers.get("Content-Encoding")
            expected = {"br": (web_dir / (name + ".br")).read_bytes(), "gzip": original, None: original}[coding]
            if got != coding or (gzip.decompress(body) if coding == "gzip" else body) != expected:
                fail(f"{name} asked with Accept-Encoding {accept!r} came as {got!r}, not {coding!r} and its bytes")


def check_app(web_dir, work):
    """The installable app in a fresh profile: compressed files, a loading bar over every file, the
    manifest, the service worker, nothing over the canvas, and a second load without the server."""
    say("4. the installable app: compressed files, loading bar, manifest, service worker, offline start")

    class Counting(web_serve.Handler):
        requests = collections.Counter()  # path: times asked

        def send_head(self):
            self.requests[self.path.split("?", 1)[0]] += 1
            return super().send_head()

    server, base = web_serve.start(web_dir, handler_class=Counting)
    check_compressed(web_dir, base)
    Counting.requests.clear()  # from here on, only the browser's requests
    build = json.loads((web_dir / "build.json").read_text())
    browser = Browser(work / "profile-app")
    try:
        browser.open(base)
        browser.wait_for("document.body && document.body.dataset.firstFrameMs", 180, "the game's first frame")
        # The bar counted every byte of every file the game needs, and reached 100%.
        sizes = {name: build["files"][name]["size"] for name in build["load"]}
        load = browser.evaluate("Module.cranksetLoad")
        if load["files"] != sizes or load["loaded"] != sum(sizes.values()) or load["total"] != load["loaded"]:
            fail(f"the loading bar counted {load}, the files are {sizes}")
        wire = browser.evaluate("performance.getEntriesByType('resource').filter(function(e){"
                                "return /crankset\\.wasm$/.test(e.name);}).map(function(e){"
                                "return [e.encodedBodySize, e.decodedBodySize];})")
        if not wire or not 0 < wire[0][0] < wire[0][1]:
            fail(f"crankset.wasm did not arrive compressed (encoded, decoded bytes: {wire})")
        # Chromium's own reading of the manifest: no errors, and nothing stops installing it.
        manifest = browser.call("Page.getAppManifest", session=True)
        if manifest.get("errors") or not manifest.get("url", "").endswith("manifest.webmanifest"):
            fail(f"the manifest: {manifest.get('url')} {manifest.get('errors')}")
        data = json.loads(manifest["data"])
        for icon in data["icons"]:
            png = (web_dir / icon["src"]).read_bytes()
            size = int.from_bytes(png[16:20], "big")
            if png[:8] != b"\x89PNG\r\n\x1a\n" or icon["sizes"] != f"{size}x{size}":
                fail(f"icon {icon['src']} is not a {icon['sizes']} PNG")
        blockers = browser.call("Page.getInstallabilityErrors", session=True).get("installabilityErrors")
        if blockers:
            fail(f"Chromium will not install the page: {blockers}")
        # The worker is in charge once it has cached every file of this build.
        browser.evaluate("navigator.serviceWorker.ready.then(function(){return true;})", await_promise=True)
        cached = browser.evaluate(
            "caches.open('crankset-" + build["version"] + "').then(function(c){return c.keys();})"
            ".then(function(ks){return ks.map(function(r){return new URL(r.url).pathname.slice(1);});})",
            await_promise=True)
        missing = sorted((set(build["files"]) | {"build.json"}) - set(cached))
        if missing:
            fail(f"the service worker's cache lacks {missing}")
        # The worker filled its cache from the browser's: the first visit downloaded each file once.
        twice = {name: n for name, n in Counting.requests.items() if n > 1 and name.startswith("/crankset.")}
        if twice:
            fail(f"the first visit downloaded these files more than once: {twice}")
        # Nothing of the page lies over the game: every point of the screen is the canvas's.
        covered = browser.evaluate(
            "(function(){var out=[];for(var y=1;y<innerHeight;y+=innerHeight/24)for(var x=1;x<innerWidth;"
            "x+=innerWidth/12){var e=document.elementFromPoint(x,y);if(e!==canvas)out.push([x|0,y|0,"
            "e&&(e.id||e.tagName)]);}return out;})()")
        if covered:
            fail(f"the page covers the game at {covered[:5]}")
        # In its place, the first tap goes full screen; once left, a tap does not go back.
        for expected in (True, False):
            browser.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": 270, "y": 900}]},
                         session=True)
            browser.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []}, session=True)
            time.sleep(0.5)
            if browser.evaluate("!!document.fullscreenElement") != expected:
                fail(f"after {'the first' if expected else 'a later'} tap the page is "
                     f"{'not ' if expected else ''}full screen")
            browser.evaluate("document.fullscreenElement ? document.exitFullscreen().then(function(){return 1;}) : 0",
                             await_promise=True)
        figures = {"first visit, page load to first frame, ms": browser.evaluate("document.body.dataset.firstFrameMs")}

        # The server gone: the page, the module and a run all come from the worker's cache.
        server.shutdown()
        server.server_close()
        code, text, _ = browser.run_to_end(base + "?headless&frames=30&report", timeout=180)
        report = last_json(text)
        if code != 0 or report.get("frames") != 30:
            fail(f"the offline run ended with code {code}, {report.get('frames')} frames")
        if not browser.evaluate("!!navigator.serviceWorker.controller"):
            fail("the offline page was not served by the service worker")
        browser.open(base)
        first = browser.wait_for("document.body && document.body.dataset.firstFrameMs", 180, "the offline first frame")
        figures["offline start, page load to first frame, ms"] = first
        say(f"  installable; {len(cached)} files cached; a second load without the server started the game")
        return {k: f"{float(v):.0f}" for k, v in figures.items()}
    finally:
        browser.close()
        server.shutdown()


def main():
    if len(sys.argv) != 2:
        fail("usage: web_test.py BUILD_WEB_DIR")
    web_dir = Path(sys.argv[1]).resolve()
    screens = web_dir / "screens"
    screens.mkdir(exist_ok=True)
    binary = native_binary()
    server, base = serve(web_dir)
    work = Path(tempfile.mkdtemp(prefix="crankset-web-test-"))
    figures = {}
    try:
        figures.update(check_app(web_dir, work))
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise
    browser = Browser(work / "profile")
    try:
        # 1. The same seed, the same fixed frame time: the same report, byte for byte.
        say("1. seed-1 autoplay in the browser against the desktop")
        desktop_dir = work / "desktop"
        desktop_dir.mkdir()
        desktop, desktop_s = native_report(binary, desktop_dir, "--headless", "--autoplay", "--seed", "1")
        code, text, web_s = browser.run_to_end(base + "?seed=1&autoplay&report")
        if code != 0:
            fail(f"the browser run ended with code {code}")
        web = last_json(text)
        diff = differences(web, desktop)
        if diff:
            for k in diff:
                say(f"  {k}: browser {json.dumps(web.get(k))[:300]}\n      desktop {json.dumps(desktop.get(k))[:300]}")
            fail(f"the browser's report differs from the desktop's in {', '.join(diff)}")
        say(f"  equal: {web['frames']} frames; state_hash browser {web.get('state_hash')}, "
            f"desktop {desktop.get('state_hash')}")
        figures["autoplay wall seconds (browser / desktop)"] = f"{web['wall_seconds']:.2f} / {desktop['wall_seconds']:.2f}"
        figures["autoplay page load to end, seconds"] = f"{web_s:.1f}"

        # 3. A reload: the store comes back from IndexedDB. A short run on it reports what the
        # desktop reports on its own saves, and the paintings are the same bytes.
        say("3. a reload keeps the money and the paintings")
        again_desktop, _ = native_report(binary, desktop_dir, "--headless", "--frames", "30")
        code, text, _ = browser.run_to_end(base + "?headless&frames=30&report")
        again_web = last_json(text)
        diff = differences(again_web, again_desktop)
        if diff:
            fail(f"after the reload the report differs from the desktop's in {', '.join(diff)}")
        paintings_web = browser.evaluate(
            "(function(){var out={};function walk(d){FS.readdir(d).forEach(function(n){if(n==='.'||n==='..')return;"
            "var p=d+'/'+n;if(FS.isDir(FS.stat(p).mode))walk(p);else if(/\\.png$/.test(n))out[p]=1;});}"
            "walk('/save/crankset');return Object.keys(out);})()")
        if not paintings_web:
            fail("no painting was kept in the browser's store after the reload")
        web_files = {p.replace("/save/crankset/", "", 1): hashlib.sha256(base64.b64decode(
            browser.evaluate(f"Module.cranksetReadFile({json.dumps(p)})"))).hexdigest() for p in paintings_web}
        if web_files != files_under(desktop_dir):
            fail(f"the paintings differ: browser {sorted(web_files)} desktop {sorted(files_under(desktop_dir))}")
        say(f"  kept {len(web_files)} painting(s) and the money ({again_web.get('save', {}).get('money')})")

        check_replays(browser, base, web_dir, binary, work)

        # 2. Screenshots at a phone's size, drawn by WebGL 2 in SwiftShader.
        say(f"2. screenshots at {SCREEN_W}x{SCREEN_H}")
        for name, frame in SHOTS.items():
            shot = f"/tmp/{name}.png"
            code, _, _ = browser.run_to_end(
                base + f"?seed=1&autoplay&frames={frame}&screen={SCREEN_W}x{SCREEN_H}&screenshot={shot}"
                f"&data-dir=/tmp/{name}")  # a fresh data folder in memory: the autoplay starts anew
            if code != 0:
                fail(f"the {name} screenshot run ended with code {code}")
            png = base64.b64decode(browser.evaluate(f"Module.cranksetReadFile({json.dumps(shot)})"))
            (screens / f"{name}.png").write_bytes(png)
            say(f"  build/web/screens/{name}.png ({len(png)} bytes)")

        # Figures: start to first frame and the windowed frame time at the phone's size.
        browser.open(base + f"?seconds=8&report&screen={SCREEN_W}x{SCREEN_H}")
        first = browser.wait_for("document.body && document.body.dataset.firstFrameMs", 120, "the first frame")
        figures["page load to first frame, ms"] = f"{float(first):.0f}"
        browser.wait_for("document.body.dataset.ended", 120, "the windowed run to end")
        windowed = last_json(browser.evaluate("document.getElementById('output').textContent"))
        frame_ms = windowed.get("frame_ms", {})
        figures[f"windowed frame at {SCREEN_W}x{SCREEN_H}, ms (median / p95)"] = \
            f"{frame_ms.get('median')} / {frame_ms.get('p95')}"
        browser.call("Page.captureScreenshot", {"format": "png"}, session=True)
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    for name, value in figures.items():
        print(f"web figure: {name}: {value}")
    say("all passed")


if __name__ == "__main__":
    main()
