#!/usr/bin/env python3
"""Figures of the page, printed (a benchmark, not a test): its size as a
browser fetches it compressed, the time buildImage takes in headless
Chromium for the 131129-byte image against the native command line, and the
page's start-up time on a first and a later visit.

Usage: web_bench.py [RUNS]   (run by bench/web_bench.sh, which builds first)
Environment: KW_WEB_DIR (default build/web), KW_CLI (the command line)."""

import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import support  # noqa: E402

# [mapping] $0000 - $FFFF: one record of every word, 53 + 4 + 131072 bytes.
CONFIG = b"[mapping]\n$0000 - $FFFF = $0000\n"
BINARY = bytes((i * 7) % 256 for i in range(131072))
IMAGE_BYTES = 131129


def page_size(folder):
    rows = []
    for base, _, files in os.walk(folder):
        for name in sorted(files):
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                data = f.read()
            rows.append((os.path.relpath(path, folder), len(data), len(gzip.compress(data, 9))))
    return rows


def print_sizes(folder):
    rows = page_size(folder)
    code = [r for r in rows if r[0].endswith((".wasm", ".js"))]
    print("Page size (gzip -9):")
    for name, raw, packed in sorted(code):
        print("  %-32s %7d bytes, %6d compressed" % (name, raw, packed))
    print("  %-32s %7d bytes, %6d compressed" % ("WebAssembly + scripts", sum(r[1] for r in code),
                                                 sum(r[2] for r in code)))
    print("  %-32s %7d bytes, %6d compressed" % ("whole page (all files)", sum(r[1] for r in rows),
                                                 sum(r[2] for r in rows)))


def browser_build_ms(driver, runs):
    return driver.execute_async_script("""
        const [binary, config, runs, expected] = arguments;
        const done = arguments[arguments.length - 1];
        (async () => {
          const bin = Uint8Array.from(binary), cfg = Uint8Array.from(config);
          const times = [];
          for (let i = 0; i <= runs; i++) {
            const t = performance.now();
            const r = await window.kestrelwing.buildImage(bin, 'game.bin', cfg, 'game.cfg');
            const ms = performance.now() - t;
            if (!r.ok || r.image.length !== expected) throw new Error('build failed');
            if (i > 0) times.push(ms);  // the first run warms up the module
          }
          return times;
        })().then(done, (e) => done(String(e)));""", list(BINARY), list(CONFIG), runs, IMAGE_BYTES)


def cli_build_ms(cli, runs):
    with tempfile.TemporaryDirectory() as folder:
        for name, data in (("game.bin", BINARY), ("game.cfg", CONFIG)):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        args = [cli, "build", "game.bin", "--config", "game.cfg", "--output", "game.rom"]
        env = dict(os.environ, KESTRELWING_PORTS="")
        times = []
        for i in range(runs + 1):
            t = time.perf_counter()
            subprocess.run(args, cwd=folder, check=True, stdout=subprocess.DEVNULL, env=env)
            if i > 0:
                times.append((time.perf_counter() - t) * 1000)
        assert os.path.getsize(os.path.join(folder, "game.rom")) == IMAGE_BYTES
        return times


# From the navigation's start to the page being ready: the builder compiled
# and the granted ports listed.
STARTUP = """
const done = arguments[arguments.length - 1];
window.kestrelwing.ready.then(() => done(performance.now()));
"""


def startup_ms(visits):
    first, later = [], []
    for _ in range(visits):
        driver = support.start_chromium()
        try:
            url = support.page_url()
            driver.get(url)
            first.append(driver.execute_async_script(STARTUP))
            driver.execute_async_script(
                "const done = arguments[0]; navigator.serviceWorker.ready.then(() => done());")
            driver.get(url)
            later.append(driver.execute_async_script(STARTUP))
        finally:
            support.stop_chromium(driver)
    return first, later


def describe(times):
    return "median %.2f ms, min %.2f ms (%d runs)" % (statistics.median(times), min(times),
                                                    len(times))


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    print_sizes(support.PAGE)
    print()
    driver = support.start_chromium()
    try:
        support.open_page(driver)
        browser = browser_build_ms(driver, runs)
        if isinstance(browser, str):
            sys.exit("web_bench: " + browser)
    finally:
        support.stop_chromium(driver)
    native = cli_build_ms(support.CLI, runs)
    print("buildImage of the %d-byte image (131072-byte binary, one [mapping] entry):" % IMAGE_BYTES)
    print("  Chromium, WebAssembly (in the page) %s" % describe(browser))
    print("  kestrelwing-cli build (a process)   %s" % describe(native))
    print("  native: %s" % os.path.relpath(support.CLI, ROOT))
    print()
    first, later = startup_ms(5)
    print("Page start-up, navigation to ready (localhost, headless):")
    print("  first visit  %s" % describe(first))
    print("  later visit  %s (from the service worker's cache)" % describe(later))


if __name__ == "__main__":
    main()
