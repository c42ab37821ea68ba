"""New versions of the page behind a host whose HTTP cache keeps old files:
the page runs one version whole, offers a new one once it is ready, and
applies it only when asked, never during a download."""

import os
import re
import shutil
import tempfile
import threading
import time

import support
from test_download import CONFIG_569

# Every builder module the page instantiates is recorded by the version the
# test wrote into it; every script records its own (make_version).
RECORD = """
window.__kwBuilds = [];
for (const name of ['instantiate', 'instantiateStreaming']) {
  const original = WebAssembly[name];
  WebAssembly[name] = async function (...args) {
    const result = await original.apply(this, args);
    const module = result instanceof WebAssembly.Instance ? args[0] : result.module;
    for (const tag of WebAssembly.Module.customSections(module, 'kw-test-version')) {
      window.__kwBuilds.push('wasm:' + new TextDecoder().decode(tag));
    }
    return result;
  };
}
"""

YEAR = "max-age=31536000"


def leb128(n):
    out = bytearray()
    while True:
        byte, n = n & 0x7F, n >> 7
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def make_version(folder, tag, mtime):
    """A copy of the built page whose scripts and builder say `tag`, with a
    service worker of its own version; its files dated `mtime`."""
    shutil.copytree(support.PAGE, folder)
    js = os.path.join(folder, "js")
    for name in os.listdir(js):
        if name.endswith(".js"):
            with open(os.path.join(js, name), "a", encoding="utf-8") as f:
                f.write("\nglobalThis.__kwBuilds?.push('js:%s');\n" % tag)
        elif name.endswith(".wasm"):
            # A custom section: the module works as before and tells its version.
            body = leb128(len(b"kw-test-version")) + b"kw-test-version" + tag.encode()
            with open(os.path.join(js, name), "ab") as f:
                f.write(b"\x00" + leb128(len(body)) + body)
    sw = os.path.join(folder, "sw.js")
    with open(sw, encoding="utf-8") as f:
        text = f.read()
    text, count = re.subn(r"'kestrelwing-([0-9a-f]+)'", r"'kestrelwing-\1-%s'" % tag, text)
    assert count == 1, "the service worker's version"
    with open(sw, "w", encoding="utf-8") as f:
        f.write(text)
    for root, _, files in os.walk(folder):
        for name in files:
            os.utime(os.path.join(root, name), (mtime, mtime))


class VersionUpdate:
    """One server for the class; `long_cached(path)` says
    which files the host lets browsers keep for a year."""

    long_cached = None

    @classmethod
    def setUpClass(cls):
        cls.versions = tempfile.mkdtemp(prefix="kw-web-versions-")
        now = time.time()
        make_version(os.path.join(cls.versions, "A"), "A", now - 3600)
        make_version(os.path.join(cls.versions, "B"), "B", now)
        long_cached = cls.long_cached

        class CachingHandler(support.serve_web.Handler):
            def translate_path(self, path):
                # The folder when the request comes: a browser may open its
                # connection before the server changes.
                self.directory = self.server.folder
                return super().translate_path(path)

            def cache_control(self):
                return YEAR if long_cached(self.path) else "no-cache"

        cls.server = support.serve_web.make_server(os.path.join(cls.versions, "A"), 0, CachingHandler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.driver = support.shared_chromium(support.FAKE_SERIAL + RECORD)

    @classmethod
    def tearDownClass(cls):
        # Its port may serve another class's files later in this browser.
        support.forget_origin(cls.driver, "http://localhost:%d" % cls.server.server_address[1])
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.versions, ignore_errors=True)

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kw-web-files-")

    def open_here(self):
        """The page from this class's server, once it is ready."""
        self.driver.get("http://localhost:%d/" % self.server.server_address[1])
        self.driver.execute_async_script(
            "const done = arguments[0]; window.kestrelwing.ready.then(() => done(true));")

    def running(self):
        """The versions of the scripts and builder the page runs."""
        builds = self.run_js("return window.__kwBuilds;")
        self.assertTrue(any(b.startswith("wasm:") for b in builds), builds)
        self.assertTrue(any(b.startswith("js:") for b in builds), builds)
        return sorted({b.split(":")[1] for b in builds})

    def wait_reloaded(self):
        def ready():
            try:
                return self.run_js("return !window.__beforeUpdate &&"
                                   " document.documentElement.dataset.ready === 'true';")
            except Exception:  # the old document is going away
                return False
        support.wait_for(ready, "the page reloaded")

    def test_a_new_version_is_offered_then_applied_whole(self):
        self.open_here()
        self.assertEqual(self.running(), ["A"])
        support.wait_for(lambda: self.run_js("return !!navigator.serviceWorker.controller;")
                         or self.open_here(), "the service worker's control")
        self.assertFalse(self.el("update").is_displayed())

        self.server.folder = os.path.join(self.versions, "B")
        self.open_here()
        notice = self.el("update")
        support.wait_for(notice.is_displayed, "the offer of the new version")
        self.assertEqual(notice.text, "A new version is ready — reload")
        self.assertEqual(self.running(), ["A"])

        # Not during a download: the page stays as it is until the end.
        self.run_js("window.__beforeUpdate = true;")
        self.choose_port(0)
        self.select_baud(2400)
        self.choose_files(*CONFIG_569)
        self.el("download").click()
        support.wait_for(lambda: self.fake_port()["writes"], "the first write")
        self.assertTrue(self.el("update-reload").get_attribute("disabled"))
        self.el("update-reload").click()
        self.wait_idle()
        self.assertTrue(self.status().startswith("Sent 569 bytes"), self.status())
        self.assertTrue(self.run_js("return window.__beforeUpdate;"))
        self.assertTrue(self.run_async_js(
            "return !!(await navigator.serviceWorker.getRegistration()).waiting;"))

        self.el("update-reload").click()
        self.wait_reloaded()
        self.assertEqual(self.running(), ["B"])
        self.assertFalse(self.el("update").is_displayed())
        self.assertEqual(self.run_async_js("""
            const r = await window.kestrelwing.buildImage(new Uint8Array(8192), 'game.bin', null);
            return [r.ok, r.image.length];"""), [True, 8249])


class EverythingCachedForAYearTest(VersionUpdate, support.PageTest):
    long_cached = staticmethod(lambda path: True)


class BuilderCachedForAYearTest(VersionUpdate, support.PageTest):
    long_cached = staticmethod(lambda path: path.endswith(".wasm"))
