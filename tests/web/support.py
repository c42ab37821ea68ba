"""What the browser tests share: the page served on localhost, headless
Chromium with the serial stand-in installed before the page's scripts, and
the native command line to compare with."""

import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
serve_web = __import__("serve-web")

PAGE = os.environ.get("KW_WEB_DIR", os.path.join(ROOT, "build", "web"))
CLI = os.environ.get("KW_CLI", os.path.join(ROOT, "build", "debug", "cli", "kestrelwing-cli"))
with open(os.path.join(HERE, "fake_serial.js"), encoding="utf-8") as _f:
    FAKE_SERIAL = _f.read()
NO_SERIAL = "Object.defineProperty(Navigator.prototype, 'serial', {get: () => undefined});"

# Every wait of a test ends by this bound, in seconds.
WAIT_S = 20

_server = None


def page_url():
    """The page's address on a server shared by all tests."""
    global _server
    if _server is None:
        _server = serve_web.make_server(PAGE, 0)
        threading.Thread(target=_server.serve_forever, daemon=True).start()
    return "http://localhost:%d/" % _server.server_address[1]


def start_chromium(script=FAKE_SERIAL):
    """Headless Chromium from Debian with a fresh profile; `script` runs in
    every document before the page's own."""
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    profile = tempfile.mkdtemp(prefix="kw-web-profile-")
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=900,900",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.set_script_timeout(WAIT_S)
    driver.set_page_load_timeout(WAIT_S)
    driver.kw_profile = profile
    driver.kw_script = None
    use_script(driver, script)
    return driver


def use_script(driver, script):
    """`script` runs in every new document instead of the one given before."""
    if driver.kw_script:
        driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                               {"identifier": driver.kw_script})
        driver.kw_script = None
    if script:
        driver.kw_script = driver.execute_cdp_cmd(
            "Page.addScriptToEvaluateOnNewDocument", {"source": script})["identifier"]


def stop_chromium(driver):
    try:
        driver.quit()
    finally:
        shutil.rmtree(driver.kw_profile, ignore_errors=True)


_shared = None


def shared_chromium(script=FAKE_SERIAL):
    """This process's browser, as a fresh profile would meet the page. A start
    costs about 3 processor seconds, so the classes a process runs take turns
    with one browser."""
    global _shared
    if _shared is not None:
        try:
            forget_state(_shared)
        except WebDriverException:
            _stop_shared()  # it broke; a new one follows
    if _shared is None:
        _shared = start_chromium(None)
    use_script(_shared, script)
    return _shared


@atexit.register
def _stop_shared():
    global _shared
    if _shared is not None:
        driver, _shared = _shared, None
        try:
            stop_chromium(driver)
        except WebDriverException:
            pass  # already gone


def forget_origin(driver, origin):
    """Everything `origin` stored: its service worker, caches, local storage,
    page storage and the rest."""
    driver.execute_cdp_cmd("Storage.clearDataForOrigin", {"origin": origin, "storageTypes": "all"})


def forget_state(driver):
    """What an earlier class may have left: the page's storage, the HTTP
    cache, blocked or offline network, emulated media and screen."""
    driver.get("about:blank")
    forget_origin(driver, page_url().rstrip("/"))
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})
    driver.execute_cdp_cmd("Network.clearBrowserCache", {})
    driver.execute_cdp_cmd("Network.disable", {})
    try:
        driver.delete_network_conditions()
    except WebDriverException:
        pass  # none were set
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "", "features": []})
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def open_page(driver):
    driver.get(page_url())
    driver.execute_async_script(
        "const done = arguments[0]; window.kestrelwing.ready.then(() => done(true));")


def wait_for(predicate, what, timeout=WAIT_S):
    """Polls `predicate` until it gives a true value, which is returned. The
    polls start 10 ms apart and slow to 100 ms: each is a round trip through
    the driver, and 50 a second kept the browser busy through long waits."""
    end = time.monotonic() + timeout
    step = 0.01
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(step)
        step = min(step * 1.5, 0.1)


def build_with_cli(folder, binary_name, config_name=None):
    """Runs `kestrelwing-cli build` in `folder`; the image (None on failure)
    and the stderr lines without the program's name. The page takes a .rom
    as it is, as --force does, but refuses an empty binary as plain `build` does."""
    out = "kw-out.rom"
    args = [CLI, "build", binary_name, "--output", out]
    binary = os.path.join(folder, binary_name)
    if (binary_name.lower().endswith(".rom") and os.path.isfile(binary)
            and os.path.getsize(binary) > 0):
        args.append("--force")
    if config_name:
        args += ["--config", config_name]
    env = dict(os.environ, KESTRELWING_PORTS="")
    done = subprocess.run(args, cwd=folder, capture_output=True, env=env, timeout=WAIT_S)
    image = None
    if done.returncode == 0:
        with open(os.path.join(folder, out), "rb") as f:
            image = f.read()
        os.remove(os.path.join(folder, out))
    lines = done.stderr.decode("utf-8", "replace").splitlines()
    return image, [line.removeprefix("kestrelwing-cli: ") for line in lines]


class BrowserTest(unittest.TestCase):
    """The process's Chromium, as new to the page, for the tests of a class;
    the page loaded afresh for each."""

    script = FAKE_SERIAL

    @classmethod
    def setUpClass(cls):
        cls.driver = shared_chromium(cls.script)

    def run_js(self, source, *args):
        return self.driver.execute_script(source, *args)

    def run_async_js(self, source, *args):
        """`source` is an async function body; its result is returned."""
        wrapped = ("const done = arguments[arguments.length - 1];"
                   "(async () => {" + source + "})().then(done, (e) => done({error: String(e)}));")
        return self.driver.execute_async_script(wrapped, *args)


def is_accepted_name(name):
    """What the builder takes as a binary's name (.bin, .rom, .itv)."""
    return name[-4:].upper() in (".BIN", ".ROM", ".ITV")


# Records every change of the status line with the progress bar's value at
# that moment and the page's clock, in window.__statusLog.
STATUS_LOG = """
window.__statusLog = [];
const status = document.getElementById('status');
const progress = document.getElementById('progress');
new MutationObserver(() => window.__statusLog.push(
    {t: performance.now(), text: status.textContent, value: progress.value, max: progress.max}))
  .observe(status, {childList: true, characterData: true, subtree: true});
"""


class PageTest(BrowserTest):
    """A test that drives the page's controls, with files in a scratch folder."""

    def setUp(self):
        self.fresh_page()

    def fresh_page(self):
        """The page as on a first visit, with an empty scratch folder."""
        if getattr(self, "folder", None):
            shutil.rmtree(self.folder, ignore_errors=True)
        self.folder = tempfile.mkdtemp(prefix="kw-web-files-")
        # The page's storage is reached from one of its documents: the last
        # test's, when it left one (the page writes only on the user's changes).
        if not self.driver.current_url.startswith(page_url()):
            self.driver.get(page_url())
        self.run_js("sessionStorage.clear(); localStorage.clear();")
        open_page(self.driver)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def el(self, element_id):
        return self.driver.find_element("id", element_id)

    def write_file(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def choose_files(self, binary=None, config=None):
        """Picks files as a user would, through the two file fields."""
        if binary:
            self.el("binary").send_keys(self.write_file(*binary))
        if config:
            self.el("config").send_keys(self.write_file(*config))

    def chosen(self):
        return self.run_js("""return ['binary', 'config'].map(
            (id) => document.getElementById(id).files[0]?.name ?? null);""")

    def choose_port(self, fake_id=0):
        self.run_js("window.__serialFake.nextChoice = arguments[0];", fake_id)
        self.el("port-choose").click()
        wait_for(lambda: self.run_js(
            "return document.getElementById('port').value !== '';"), "a chosen port")

    def select_baud(self, rate):
        from selenium.webdriver.support.ui import Select
        Select(self.el("baud")).select_by_value(str(rate))

    def log_status(self):
        self.run_js(STATUS_LOG)

    def status_log(self):
        return self.run_js("return window.__statusLog;")

    def status(self):
        return self.el("status").text

    def wait_idle(self, timeout=WAIT_S):
        """Until a download has ended: Cancel disabled again."""
        wait_for(lambda: self.run_js(
            "return document.getElementById('cancel').disabled &&"
            " !document.getElementById('download').disabled;"), "the download's end", timeout)

    def fake_port(self, fake_id=0):
        return self.run_js("""const p = window.__serialFake.ports[arguments[0]];
            return {received: p.received, writes: p.writes, log: p.log, arrivals: p.arrivals,
                    isOpen: p.isOpen, locked: p.writable ? p.writable.locked : false};""", fake_id)
