"""The page's controls: what is remembered, keyboard use, picks and drops,
a browser without Web Serial, and use without a network."""

import os

import support
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from test_build import pattern

# Files dropped at once, as File objects made in the page.
DROP = """
const [names, current] = arguments;
const dt = new DataTransfer();
for (const name of names) dt.items.add(new File([new Uint8Array(8192)], name));
document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
"""


class PageControlsTest(support.PageTest):
    def test_rate_and_port_are_remembered(self):
        self.assertEqual(self.el("baud").get_attribute("value"), "57600")
        self.choose_port(0)
        self.choose_port(1)
        self.select_baud(9600)
        self.assertEqual(self.run_js("return document.getElementById('port').selectedOptions[0].text;"),
                         "USB device 0403:6001 (2)")
        self.driver.refresh()
        support.open_page(self.driver)
        self.assertEqual(self.el("baud").get_attribute("value"), "9600")
        self.assertEqual(self.run_js("return document.getElementById('port').selectedOptions[0].text;"),
                         "USB device 0403:6001 (2)")
        self.assertEqual(self.run_js("return [...document.getElementById('baud').options].map(o => o.value);"),
                         ["2400", "4800", "9600", "14400", "19200", "38400", "57600"])

    def test_every_control_is_labelled_and_reached_by_tab_in_order(self):
        names = self.run_js("""return [...document.querySelectorAll('input, select, button')].map(
            (e) => [e.id, (e.labels?.[0]?.textContent || e.textContent || e.getAttribute('aria-label') || '').trim()]);""")
        for control, name in names:
            self.assertTrue(name, control)
        self.run_js("document.getElementById('binary').focus();")
        order = ["binary"]
        for _ in range(7):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            order.append(self.run_js("return document.activeElement.id;"))
        # Cancel is disabled while nothing is sent, so Tab passes it.
        self.assertEqual(order, ["binary", "config", "config-clear", "port", "port-choose", "baud",
                                 "download", "save"])
        ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual(self.run_js("return document.activeElement.id;"), "download")

    def test_a_download_by_keyboard_alone(self):
        self.choose_port(0)
        self.choose_files(("game.bin", pattern(8192)))
        self.log_status()
        baud = self.el("baud")
        baud.send_keys(Keys.HOME)  # the slowest rate, so that Esc comes mid-way
        self.assertEqual(baud.get_attribute("value"), "2400")
        baud.send_keys(Keys.ENTER)
        support.wait_for(lambda: self.fake_port()["writes"], "the first write")
        self.assertTrue(self.el("download").get_attribute("disabled"))
        self.assertFalse(self.el("cancel").get_attribute("disabled"))
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.wait_idle(2)
        self.assertTrue(self.status().startswith("Download cancelled after"), self.status())
        self.assertEqual(self.run_js("return localStorage.getItem('kestrelwing.baud');"), "2400")

    def test_picks_and_drops_follow_the_companion_rule(self):
        # Every configuration on the page is the user's, picked or dropped
        # (the page sees no folder to fill one in from): a new binary keeps it.
        cases = [
            # picked before (binary, config), dropped, what the fields then hold
            ((None, None), ["game.bin", "game.cfg"], ["game.bin", "game.cfg"]),
            ((None, None), ["game.cfg", "game.bin"], ["game.bin", "game.cfg"]),
            ((None, "game.cfg"), ["game.bin"], ["game.bin", "game.cfg"]),
            ((None, "other.cfg"), ["game.bin"], ["game.bin", "other.cfg"]),
            ((None, "game.cfg"), ["game.rom"], ["game.rom", "game.cfg"]),
            (("game.bin", None), ["map.CFG"], ["game.bin", "map.CFG"]),
            ((None, None), ["a.bin", "b.itv", "b.cfg", "c.cfg"], ["b.itv", "c.cfg"]),
            ((None, None), [], [None, None]),
        ]
        for (binary, config), dropped, held in cases:
            with self.subTest(before=(binary, config), dropped=dropped):
                self.fresh_page()
                if config:
                    self.choose_files(config=(config, b"[mapping]\n"))
                if binary:
                    self.choose_files(binary=(binary, pattern(8192)))
                self.run_js(DROP, dropped)
                self.assertEqual(self.chosen(), held)

    def test_a_configuration_the_user_chose_stays_with_a_new_binary(self):
        # Picked, then dropped with its binary: either way the user's, and
        # kept through picks and drops of other binaries, a .rom image too.
        self.choose_files(("game.bin", pattern(8192)), ("own.cfg", b"[mapping]\n"))
        self.choose_files(("other.bin", pattern(8192)))
        self.assertEqual(self.chosen(), ["other.bin", "own.cfg"])
        self.run_js(DROP, ["demo.bin", "demo.cfg"])
        self.run_js(DROP, ["large.bin"])
        self.assertEqual(self.chosen(), ["large.bin", "demo.cfg"])
        self.choose_files(("image.rom", pattern(100)))
        self.assertEqual(self.chosen(), ["image.rom", "demo.cfg"])
        self.el("config-clear").click()
        self.choose_files(("game.bin", pattern(8192)))
        self.assertEqual(self.chosen(), ["game.bin", None])

    def test_works_offline_after_the_first_visit(self):
        self.run_async_js("await navigator.serviceWorker.ready;")
        support.wait_for(lambda: self.run_js("return !!navigator.serviceWorker.controller;")
                         or (self.driver.refresh() or support.open_page(self.driver)),
                         "the service worker's control")
        manifest = self.run_async_js("return (await fetch('manifest.webmanifest')).json();")
        self.assertEqual(manifest["display"], "standalone")
        self.driver.set_network_conditions(offline=True, latency=0, download_throughput=0,
                                           upload_throughput=0)
        try:
            self.driver.refresh()
            support.open_page(self.driver)
            result = self.run_async_js("""
                const r = await window.kestrelwing.buildImage(new Uint8Array(8192), 'game.bin', null);
                return [r.ok, r.image.length];""")
            self.assertEqual(result, [True, 8249])
            for icon in manifest["icons"]:
                self.assertTrue(self.run_async_js(
                    "return (await fetch(arguments[0])).ok;", icon["src"]), icon["src"])
        finally:
            self.driver.delete_network_conditions()

    def test_opened_from_disk_says_how_to_start_it(self):
        self.assertFalse(self.el("from-disk").is_displayed())
        self.driver.get("file://" + os.path.join(support.PAGE, "index.html"))
        notice = self.el("from-disk")
        self.assertTrue(notice.is_displayed())
        self.assertIn("scripts/run-web.sh", notice.text)


class NarrowScreenTest(support.PageTest):
    """Phones 320 and 390 px wide, and a 900 px window at 200 % zoom (450 px)."""

    LONG_NAME = "a-cartridge-binary-with-a-rather-long-name"

    def tearDown(self):
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        super().tearDown()

    def assert_fits(self, state):
        """No sideways scrolling, and every element shown lies on the screen."""
        width, scroll, outside = self.run_js("""
            const width = document.documentElement.clientWidth;
            const outside = [...document.querySelectorAll('body *')]
              .filter((e) => e.offsetParent !== null)
              .map((e) => [e.id || e.tagName, e.getBoundingClientRect()])
              .filter(([, r]) => r.width > 0 && (r.left < -0.5 || r.right > width + 0.5))
              .map(([name, r]) => `${name} ${Math.round(r.left)}..${Math.round(r.right)}`);
            return [width, document.documentElement.scrollWidth, outside];""")
        self.assertLessEqual(scroll, width, state)
        self.assertEqual(outside, [], state)

    def test_nothing_scrolls_sideways_and_every_control_is_on_screen(self):
        for width in (320, 390, 450):
            with self.subTest(width=width):
                self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": 740, "deviceScaleFactor": 1, "mobile": True})
                self.fresh_page()
                # The notices some visitors see, all at once.
                self.run_js("for (const id of ['update', 'no-serial']) "
                            "document.getElementById(id).hidden = false;")
                self.assert_fits("idle")
                self.choose_files((self.LONG_NAME + ".bin", pattern(8192)),
                                  (self.LONG_NAME + ".cfg", b"[mapping]\n$0000 - $0FFF = $5000\n"))
                # The image's summary and map, with the map's table open.
                support.wait_for(lambda: self.el("summary").is_displayed(), "the summary")
                self.run_js("document.getElementById('map-as-table').open = true;")
                self.assert_fits("the summary")
                self.el("download").click()
                support.wait_for(lambda: self.status().startswith("Download failed"), "a refusal")
                self.assert_fits("a failure")
                self.choose_port(0)
                self.select_baud(2400)
                self.el("download").click()
                support.wait_for(lambda: "%" in self.status(), "the progress")
                self.assert_fits("a download")
                self.el("cancel").click()
                self.wait_idle()


class WithoutWebSerialTest(support.PageTest):
    script = support.NO_SERIAL

    def test_says_where_sending_works_and_still_saves_the_image(self):
        notice = self.el("no-serial")
        self.assertTrue(notice.is_displayed())
        self.assertIn("Sending works wherever a browser has Web Serial", notice.text)
        self.assertIn("Chrome on Android with a USB OTG adapter", notice.text)
        self.assertTrue(self.el("download").get_attribute("disabled"))
        self.run_js("""window.__saved = [];
            URL.createObjectURL = ((make) => (blob) => { window.__saved.push(blob); return make(blob); })(URL.createObjectURL);
            HTMLAnchorElement.prototype.click = function () { window.__saved.push(this.download); };""")
        binary, config = ("game.bin", pattern(1000, 3)), ("game.cfg", b"[mapping]\n$0000 - $01F3 = $5000\n")
        self.choose_files(binary, config)
        self.el("save").click()
        saved = support.wait_for(lambda: self.run_async_js("""
            if (window.__saved.length < 2) return null;
            return [window.__saved[1], Array.from(new Uint8Array(await window.__saved[0].arrayBuffer()))];"""),
            "the saved image")
        expected, _ = support.build_with_cli(self.folder, "game.bin", "game.cfg")
        self.assertEqual(saved[0], "game.rom")
        self.assertEqual(bytes(saved[1]), expected)
        self.assertTrue(self.status().startswith("Saved %d bytes as game.rom" % len(expected)))
