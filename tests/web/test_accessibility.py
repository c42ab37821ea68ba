"""The page as an accessibility checker sees it: no violation when idle,
during a download or after a failure, in the light and the dark scheme.

The checker comes from the npm registry (tests/web/package.json, installed
by scripts/setup.sh web) and is put into the page through the browser
driver, not through the page's own files, whose security policy stays."""

import os

import support
from test_build import pattern
from test_download import BROKEN_CONFIG

AXE = os.path.join(support.HERE, "node_modules", "axe-core", "axe.min.js")

# Every rule of the checker's default set, on the whole document; each
# violation as "rule (impact): help: the elements".
RUN_AXE = """
const results = await axe.run(document, {resultTypes: ['violations']});
return results.violations.map((v) => `${v.id} (${v.impact}): ${v.help}: ` +
  v.nodes.map((n) => n.target.join(' ')).join(', '));
"""


class AccessibilityTest(support.PageTest):
    @classmethod
    def setUpClass(cls):
        with open(AXE, encoding="utf-8") as f:
            cls.axe = f.read()
        super().setUpClass()

    def tearDown(self):
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        super().tearDown()

    def assert_no_violations(self, state):
        if not self.run_js("return typeof axe !== 'undefined';"):
            self.run_js(self.axe)
        self.assertEqual(self.run_async_js(RUN_AXE), [], state)

    def test_no_violations_idle_downloading_or_after_a_failure(self):
        for scheme in ("light", "dark"):
            with self.subTest(scheme):
                self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                    "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                self.fresh_page()
                self.assert_no_violations("idle")

                self.choose_port(0)
                self.select_baud(2400)
                self.choose_files(("game.bin", pattern(8192)))
                self.el("download").click()
                support.wait_for(lambda: "%" in self.status(), "the progress")
                self.assert_no_violations("downloading")
                self.el("cancel").click()
                self.wait_idle()

                # Refused, with the builder's notes listed under the status.
                self.choose_files(("demo.bin", pattern(100, 3)), ("demo.cfg", BROKEN_CONFIG))
                self.el("download").click()
                support.wait_for(lambda: self.status().startswith("Download failed"), "the failure")
                self.assertTrue(self.run_js(
                    "return document.getElementById('messages').children.length > 0;"))
                self.assert_no_violations("after a failure")
