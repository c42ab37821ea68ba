"""Downloads through the serial stand-in: the bytes that reach the line, the
writes, the pace, and how a cancel, a stalled device, a lost device and a
refused write end."""

import re
import time

import support
import test_files
from test_build import pattern

CONFIG_569 = ("abc.bin", b"abc"), ("abc.cfg", b"[mapping]\n$0000 - $00FF = $5000\n")
FIXED_8249 = ("game.bin", pattern(8192, 7)), None
PORT_OPTIONS = {"baudRate": 0, "dataBits": 8, "parity": "none", "stopBits": 1,
                "flowControl": "none"}


def line_ms(size, baud):
    return size * 10 * 1000 / baud


def drain_bound_ms(size, baud):
    """How long a chunk may take to leave the port's queue."""
    return line_ms(size, baud) + 2000


class DownloadTest(support.PageTest):
    def cli_image(self, binary, config):
        self.write_file(*binary)
        if config:
            self.write_file(*config)
        image, lines = support.build_with_cli(self.folder, binary[0], config and config[0])
        self.assertIsNotNone(image, lines)
        return image

    def start(self, files, baud, behaviour=None):
        """Chooses port, rate and files and presses Download; the image the
        command line builds from the same files."""
        binary, config = files
        expected = self.cli_image(binary, config)
        self.choose_port(0)
        if behaviour:
            self.run_js("window.__serialFake.ports[0].behaviour = arguments[0];", behaviour)
        self.select_baud(baud)
        self.choose_files(binary, config)
        self.log_status()
        self.el("download").click()
        return expected

    def assert_let_go(self, port):
        """The writer's lock went before the close, and the port is closed."""
        whats = [entry["what"] for entry in port["log"]]
        self.assertNotIn("close refused: writer locked", whats)
        self.assertIn("closed", whats)
        self.assertFalse(port["isOpen"])
        self.assertFalse(port["locked"])

    def assert_drained_before_each_write_and_the_close(self, port, total):
        """Each write came after the last chunk left the queue, and the port
        was closed with nothing queued: the stand-in throws that away."""
        drains = [e for e in port["log"] if e["what"] == "drained"]
        self.assertEqual(len(drains), len(port["writes"]))
        for write, drained in zip(port["writes"][1:], drains):
            self.assertGreaterEqual(write["t"], drained["t"])
        self.assertEqual(drains[-1]["received"], total)
        close = next(e for e in port["log"] if e["what"] == "close")
        self.assertGreaterEqual(close["t"], drains[-1]["t"])
        self.assertEqual(close["dropped"], 0)

    def test_images_arrive_byte_for_byte_at_the_line_pace(self):
        # The stand-in's line runs 0.5 % slow: a page that closed the port on
        # its own clock would lose the image's tail.
        for baud, files in ((2400, CONFIG_569), (9600, FIXED_8249), (57600, FIXED_8249)):
            with self.subTest(baud=baud):
                self.fresh_page()
                expected = self.start(files, baud)
                self.wait_idle()
                port = support.wait_for(lambda: (p := self.fake_port()) and not p["isOpen"] and p,
                                        "the port's close")
                self.assertEqual(bytes(port["received"]), expected)
                self.assertEqual(port["log"][0]["options"], dict(PORT_OPTIONS, baudRate=baud))
                sizes = [w["size"] for w in port["writes"]]
                self.assertEqual(sum(sizes), len(expected))
                self.assertLessEqual(max(sizes), 1024)
                self.assert_drained_before_each_write_and_the_close(port, len(expected))
                self.assert_let_go(port)

                # Neither the bar nor "Sent" runs ahead of the line.
                # The line starts once the first bytes reach the OS's queue.
                line_start = port["writes"][0]["queued"]
                log = self.status_log()
                # (An empty bar, as while the port opens, cannot.)
                for entry in (e for e in log if e["value"] > 0):
                    self.assertGreaterEqual(entry["t"] - line_start,
                                            line_ms(entry["value"], baud) - 5, entry)
                self.assertRegex(log[-1]["text"],
                                 r"^Sent %d bytes to USB device 0403:6001 in \d+\.\d s$"
                                 % len(expected))
                self.assertGreaterEqual(log[-1]["t"] - line_start,
                                        line_ms(len(expected), baud) - 5)
                self.assertTrue(any("%" in e["text"] and "KiB/s" in e["text"] for e in log))
                # A screen reader reads each change: about once a second at most.
                changes = [e["t"] for e in log if "%" in e["text"]]
                for before, after in zip(changes, changes[1:]):
                    self.assertGreaterEqual(after - before, 900, changes)

    def test_cancel_stops_the_writes_within_half_a_second(self):
        for how in ("button", "escape"):
            with self.subTest(how):
                self.fresh_page()
                self.start(FIXED_8249, 2400)
                support.wait_for(lambda: self.fake_port()["received"], "bytes on the line")
                time.sleep(0.3)
                # From the press as the page gets it: the driver's own way
                # there took over 500 ms on a loaded machine.
                self.run_js("""window.__pressed = null;
                    for (const type of ['click', 'keydown']) document.addEventListener(
                        type, () => { window.__pressed ??= performance.now(); }, true);""")
                if how == "button":
                    self.el("cancel").click()
                else:
                    self.el("cancel").send_keys("\ue00c")  # Esc
                self.wait_idle(2)
                pressed = self.run_js("return window.__pressed;")
                log = self.status_log()
                ended = next(e for e in log if e["text"].startswith("Download cancelled after"))
                self.assertLess(ended["t"] - pressed, 500)
                self.assertRegex(ended["text"], r"^Download cancelled after \d+ of 8249 bytes$")
                told = int(re.search(r"after (\d+) of", ended["text"]).group(1))
                self.assertIn("Download cancelled!", self.el("messages").text)
                port = support.wait_for(lambda: (p := self.fake_port()) and not p["isOpen"] and p,
                                        "the port's close", 3)
                abort = next(e for e in port["log"] if e["what"] == "abort")
                self.assertLess(abort["t"] - pressed, 500)
                # Nothing crosses the line after the cancel: the queue was dropped.
                after = [n for t, n in port["arrivals"] if t > abort["t"] + 10]
                self.assertEqual(after, [])
                self.assertLess(len(port["received"]), 8249)
                # Only what drained counts as sent: whole chunks that reached the line.
                self.assertEqual(told % 1024, 0)
                self.assertLessEqual(told, len(port["received"]))
                self.assert_let_go(port)

    def test_a_device_that_fails_ends_the_download_with_a_message(self):
        cases = [
            # behaviour, the detail's start, (least, most) ms from the fault to the end
            # The third chunk (bytes 2049 to 3072) never drains: it is waited
            # for its line time and 2 s from the moment its drain began.
            ({"stallAfter": 3000},
             "The line stopped after 2048 of 8249 bytes: the next 1024 did not go out in 2.2 s",
             (drain_bound_ms(1024, 57600) - line_ms(1024, 57600), drain_bound_ms(1024, 57600) + 500)),
            # The others are told by the port's own error, before a stall
            # could have been.
            ({"disconnectAfter": 2000}, "The device went away",
             (0, drain_bound_ms(1024, 57600))),
            ({"rejectWriteAfter": 2048}, "The port refused a write after 2048 of 8249 bytes",
             (0, drain_bound_ms(1024, 57600))),
        ]
        for behaviour, detail, (least, most) in cases:
            with self.subTest(behaviour):
                self.fresh_page()
                self.start(FIXED_8249, 57600, behaviour)
                self.wait_idle()
                port = support.wait_for(lambda: (p := self.fake_port()) and not p["isOpen"] and p,
                                        "the port's close", 5)
                status = self.status()
                self.assertTrue(status.startswith(
                    "Download failed: Error writing to comm port! " + detail), status)
                self.assertIn("Check the cable", status)
                # Once, on the status line: not listed again below it.
                self.assertNotIn(detail, self.el("messages").text)
                ended = next(e for e in self.status_log() if e["text"].startswith("Download failed"))
                if "stallAfter" in behaviour:
                    stalled = next(t for t, n in port["arrivals"] if n >= behaviour["stallAfter"])
                else:
                    stalled = port["writes"][-1]["t"]
                self.assertGreaterEqual(ended["t"] - stalled, least - 50)
                self.assertLessEqual(ended["t"] - stalled, most)
                self.assert_let_go(port)

    def test_refusals_before_anything_is_sent(self):
        cases = [
            ("no port", False, True, "Download failed: You must select a comm port to use!"),
            ("no binary", True, False, "Download failed: You must specify a binary to download!"),
            ("a port another program holds", "held", True,
             "Download failed: The port could not be opened"),
            ("a size no layout fits", True, ("odd.bin", b"x" * 100),
             "Download failed: Bad File size! odd.bin is 100 bytes"),
        ]
        for label, port, binary, status in cases:
            with self.subTest(label):
                self.fresh_page()
                if port:
                    self.choose_port(0)
                if port == "held":
                    self.run_async_js("await window.__serialFake.ports[0].open({baudRate: 9600});")
                if binary:
                    self.choose_files(binary if isinstance(binary, tuple) else FIXED_8249[0])
                self.el("download").click()
                support.wait_for(lambda: self.status().startswith("Download failed"), "a refusal")
                self.assertTrue(self.status().startswith(status), self.status())
                self.assertFalse(self.el("download").get_attribute("disabled"))
                if port and port != "held":
                    self.assertEqual(self.fake_port()["writes"], [])


# A .cfg whose [mapping] ends early: no segment, and the builder says why.
BROKEN_CONFIG = b"[mapping]\nfoo bar\n$0000 - $0FFF\n"


class FailureTest(support.PageTest):
    """Each failure is shown once, with a remedy of its own."""

    def test_each_failure_once_with_its_own_remedy(self):
        # label, button, port state, files, status start, remedy, words that must not show
        cases = [
            ("a port another program holds", "download", "held", (FIXED_8249[0], None),
             "Download failed: The port could not be opened",
             "Close the program or tab that uses it", ("Choose port", "You must select")),
            ("a configuration the builder refuses", "download", True,
             (("game.bin", pattern(100, 3)), ("game.cfg", BROKEN_CONFIG)),
             "Download failed: ", "Correct game.cfg as the builder's notes say",
             ("Choose its .cfg file",)),
            ("an empty .rom", "download", True, (("empty.rom", b""), None),
             "Download failed: ", "Choose a .rom image that a build wrote whole",
             ("configuration file",)),
            ("an oversized .rom", "download", True, (("big.rom", bytes(200000)), None),
             "Download failed: The ROM image would be 200000 bytes",
             "Choose a .rom image that a build wrote whole",
             ("configuration file",)),
            ("a failed Save", "save", False, (("odd.bin", b"x" * 100), None),
             "Save failed: Bad File size! odd.bin is 100 bytes", "Choose its .cfg file",
             ("Download failed",)),
        ]
        for label, button, port, files, start, remedy, absent in cases:
            with self.subTest(label):
                self.fresh_page()
                if port:
                    self.choose_port(0)
                if port == "held":
                    self.run_async_js("await window.__serialFake.ports[0].open({baudRate: 9600});")
                self.choose_files(*files)
                self.el(button).click()
                support.wait_for(lambda: "failed" in self.status(), "the failure")
                status = self.status()
                self.assertTrue(status.startswith(start), status)
                self.assertIn(remedy, status)
                listed = self.el("messages").text
                for word in absent:
                    self.assertNotIn(word, status + listed)
                # Once: the status's message is not listed again below it.
                first = status.split(": ", 1)[1].split("!")[0]
                self.assertNotIn(first, listed)
                self.assertIsNone(self.el("messages").get_attribute("role"))
                self.assertEqual(self.el("outcome").get_attribute("role"), "alert")

    def test_a_port_list_that_cannot_be_read_after_a_download_is_told(self):
        self.run_js(test_files.REJECTIONS)
        self.choose_port(0)
        self.choose_files(FIXED_8249[0])
        self.run_js("window.__serialFake.listError = 'The list is not allowed here.';")
        self.el("download").click()
        support.wait_for(lambda: self.el("messages").text, "the message")
        # The download's outcome stays, the listing's failure under it.
        self.assertTrue(self.status().startswith("Sent 8249 bytes to USB device 0403:6001"),
                        self.status())
        self.assertEqual(self.el("messages").text,
                         "The list of ports could not be read. SecurityError: The list is "
                         "not allowed here. Reload the page to read it again.")
        self.assertEqual(self.run_js("return window.__rejections;"), [])

    def test_a_refused_configuration_shows_the_builders_notes(self):
        self.choose_port(0)
        self.choose_files(("game.bin", pattern(100, 3)), ("game.cfg", BROKEN_CONFIG))
        self.el("download").click()
        support.wait_for(lambda: "failed" in self.status(), "the failure")
        listed = self.el("messages").text
        self.assertIn("game.cfg:3: warning: the [mapping] section ends at this entry", listed)
        self.assertIn("no segment in this file", listed)


PROGRESS_LOG = """
window.__progressLog = [];
const bar = document.getElementById('progress');
new MutationObserver(() => window.__progressLog.push({t: performance.now(), value: bar.value}))
  .observe(bar, {attributes: true, attributeFilter: ['value']});
"""


class ProgressTest(support.PageTest):
    """The bar follows the bytes on the line; opening is shown and bounded;
    leaving mid-download is asked about."""

    cli_image = DownloadTest.cli_image
    start = DownloadTest.start

    def test_the_bar_moves_with_the_line_within_a_chunk(self):
        # 569 bytes at 2400 baud: one chunk of 2.4 s on the line.
        self.run_js(PROGRESS_LOG)
        expected = self.start(CONFIG_569, 2400)
        self.wait_idle()
        port = self.fake_port()
        line_start = port["writes"][0]["queued"]
        log = self.run_js("return window.__progressLog;")
        moving = [e for e in log if 0 < e["value"] < len(expected)]
        self.assertGreaterEqual(len(moving), 10, log)
        values = [e["value"] for e in log]
        self.assertEqual(values, sorted(values))
        for entry in (e for e in log if e["value"] > 0):
            self.assertGreaterEqual(entry["t"] - line_start, line_ms(entry["value"], 2400) - 5, entry)
        self.assertEqual(values[-1], len(expected))

    def test_opening_is_shown_and_bounded(self):
        self.start(FIXED_8249, 57600, {"openDelay": 1500})
        support.wait_for(lambda: "%" in self.status(), "the progress")
        texts = [e["text"] for e in self.status_log()]
        self.assertIn("Opening the port…", texts)
        self.wait_idle()

        self.fresh_page()
        self.start(FIXED_8249, 57600, {"openNever": True})
        support.wait_for(lambda: self.status() == "Opening the port…", "the opening")
        self.wait_idle(timeout=8)
        status = self.status()
        self.assertTrue(status.startswith(
            "Download failed: The port did not open. It gave no answer in 5 s."), status)
        self.assertIn("Unplug the adapter", status)

    def test_leaving_during_a_download_is_asked_about(self):
        leave = """const e = new Event('beforeunload', {cancelable: true});
            window.dispatchEvent(e); return e.defaultPrevented;"""
        self.assertFalse(self.run_js(leave))
        self.start(FIXED_8249, 9600)
        support.wait_for(lambda: "%" in self.status(), "the progress")
        self.assertTrue(self.run_js(leave))
        self.el("cancel").click()
        self.wait_idle()
        self.assertFalse(self.run_js(leave))
