#!/usr/bin/env python3
"""Makes build/web/ an installable web app, after scripts/web has copied the game's files there.

  scripts/web_pack.py BUILD_WEB_DIR

Writes, beside the page and the module:
  icons/icon-192.png, icons/icon-512.png  the app's icon (drawn here: a chainring), full-bleed so
                                          that a launcher may mask it to any shape
  manifest.webmanifest                    name, icons, colours, portrait, full screen
  build.json                              every file the game needs: its size (the loading bar
                                          counts these bytes) and SHA-256 (the service worker
                                          caches only a file whose bytes match)
  sw.js                                   the service worker, with this build's list written in
  FILE.gz, FILE.br                        each compressible file compressed, for scripts/web_serve.py
"""
import gzip
import hashlib
import json
import math
import shutil
import struct
import subprocess
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PAGE = ROOT / "app" / "web"
BACKGROUND = (0x1D, 0x23, 0x30)
ORANGE = (0xFF, 0xB6, 0x40)
LIGHT = (0xEE, 0xEE, 0xFF)
ICON_SIZES = (192, 512)
# The page loads these itself and counts their bytes; the service worker caches them all.
GAME_FILES = ("crankset.js", "crankset.wasm", "crankset.data")
# app/web/ files that are not served as they are: the module's own glue, and the worker's template.
NOT_SERVED = {"pre.js", "sw.js"}
COMPRESSED = (".html", ".js", ".wasm", ".data", ".json", ".webmanifest")


def png(width, height, rgb_rows):
    """An 8-bit RGB PNG from rows of bytes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in rgb_rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon_colour(x, y):
    """The colour at (x, y) in [-1, 1]^2: a 32-tooth chainring with five arms and a crank."""
    r = math.hypot(x, y)
    a = math.atan2(y, x)
    # The crank arm, towards the lower right, with the pedal's axle at its end (over the ring).
    if r <= 0.07:
        return BACKGROUND  # the axle's hole
    ax, ay = math.cos(math.radians(35)), math.sin(math.radians(35))
    along = x * ax + y * ay
    across = abs(-x * ay + y * ax)
    if (0 <= along <= 0.62 and across <= 0.075) or math.hypot(x - 0.62 * ax, y - 0.62 * ay) <= 0.1:
        return LIGHT
    if r <= 0.16:
        return LIGHT
    tooth = 0.5 + 0.5 * math.cos(32 * a)
    outer = 0.66 + 0.06 * min(1.0, tooth * 1.6)
    if 0.52 <= r <= outer:
        return ORANGE
    # Five arms from the middle to the ring.
    for k in range(5):
        b = a - (math.pi / 2 + k * 2 * math.pi / 5)
        b = math.atan2(math.sin(b), math.cos(b))
        if 0.14 <= r <= 0.55 and abs(r * math.sin(b)) <= 0.06 and math.cos(b) > 0:
            return ORANGE
    return BACKGROUND


def icon(size, samples=3):
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            total = [0, 0, 0]
            for sj in range(samples):
                for si in range(samples):
                    # 0.8 of the width: the circle a launcher's mask always keeps is 80% wide.
                    x = ((i + (si + 0.5) / samples) / size * 2 - 1) / 0.8
                    y = ((j + (sj + 0.5) / samples) / size * 2 - 1) / 0.8
                    c = icon_colour(x, y)
                    total[0] += c[0]
                    total[1] += c[1]
                    total[2] += c[2]
            row += bytes(round(t / (samples * samples)) for t in total)
        rows.append(bytes(row))
    return png(size, size, rows)


def manifest():
    hex_colour = "#%02x%02x%02x" % BACKGROUND
    return {
        "name": "Crankset",
        "short_name": "Crankset",
        "description": "Tap to pedal: a bike-racing game.",
        "id": "./",
        "start_url": "./",
        "scope": "./",
        "display": "fullscreen",
        "display_override": ["fullscreen", "standalone"],
        "orientation": "portrait",
        "background_color": hex_colour,
        "theme_color": hex_colour,
        "icons": [{"src": f"icons/icon-{s}.png", "sizes": f"{s}x{s}", "type": "image/png", "purpose": "any maskable"}
                  for s in ICON_SIZES],
    }


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def compress(path):
    """FILE.gz and FILE.br beside FILE, unless they are newer than it already."""
    for suffix, command in ((".gz", None), (".br", ["brotli", "-f", "-q", "11", "-o"])):
        out = path.with_name(path.name + suffix)
        if out.exists() and out.stat().st_mtime >= path.stat().st_mtime:
            continue
        if command is None:
            with open(path, "rb") as src, gzip.GzipFile(out, "wb", compresslevel=9, mtime=0) as dst:
                shutil.copyfileobj(src, dst)
        else:
            subprocess.run([*command, str(out), str(path)], check=True)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: web_pack.py BUILD_WEB_DIR")
    out = Path(sys.argv[1])
    # Every other file of app/web/ is a file of the page (and so cached with it).
    page_files = sorted(p.name for p in PAGE.iterdir() if p.is_file() and p.name not in NOT_SERVED)
    for name in page_files:
        shutil.copyfile(PAGE / name, out / name)
    (out / "icons").mkdir(exist_ok=True)
    for s in ICON_SIZES:
        path = out / "icons" / f"icon-{s}.png"
        if not path.exists() or path.stat().st_mtime < Path(__file__).stat().st_mtime:
            path.write_bytes(icon(s))
    (out / "manifest.webmanifest").write_text(json.dumps(manifest(), indent=2) + "\n")

    files = {name: {"size": (out / name).stat().st_size, "sha256": sha256(out / name)}
             for name in [*GAME_FILES, *page_files, "manifest.webmanifest", *(f"icons/icon-{s}.png" for s in ICON_SIZES)]}
    version = hashlib.sha256(json.dumps(files, sort_keys=True).encode()).hexdigest()[:16]
    build = {"version": version, "load": list(GAME_FILES), "files": files}
    (out / "build.json").write_text(json.dumps(build, indent=2) + "\n")
    worker = (PAGE / "sw.js").read_text()
    if "/*@BUILD@*/null" not in worker:
        sys.exit("web_pack.py: app/web/sw.js has lost its /*@BUILD@*/null placeholder")
    (out / "sw.js").write_text(worker.replace("/*@BUILD@*/null", json.dumps(build)))

    for path in sorted(out.iterdir()):
        if path.is_file() and path.suffix in COMPRESSED:
            compress(path)
    print(f"web: build {version}: manifest, icons, service worker, .gz and .br beside each file", file=sys.stderr)


if __name__ == "__main__":
    main()
