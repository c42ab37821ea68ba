"""What the page asks of the browser: a content security policy that lets
only its own scripts and builder run, colours that follow the system's
scheme with readable contrast, and an installable app with a maskable icon."""

import support
from test_build import pattern

# Every breach of the content security policy, recorded from the start.
RECORD_VIOLATIONS = """
window.__violations = [];
document.addEventListener('securitypolicyviolation',
  (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));
"""

# [text, contrast ratio, large] of every element shown that holds text, the
# ratio taken against the first background behind it that is not clear.
CONTRASTS = """
const channels = (css) => css.match(/[\\d.]+/g).map(Number);
const linear = (v) => (v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
const luminance = ([r, g, b]) => 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
const behind = (e) => {
  for (; e; e = e.parentElement) {
    const c = channels(getComputedStyle(e).backgroundColor);
    if (c.length < 4 || c[3] > 0) return c;
  }
  return [255, 255, 255];
};
return [...document.querySelectorAll('body *')]
  .filter((e) => e.offsetParent !== null && !e.disabled &&
    [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim()))
  .map((e) => {
    const [a, b] = [luminance(channels(getComputedStyle(e).color)), luminance(behind(e))];
    const size = parseFloat(getComputedStyle(e).fontSize);
    return [e.id || e.tagName + ': ' + e.textContent.trim().slice(0, 30),
            (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05), size >= 24];
  });
"""


class HygieneTest(support.PageTest):
    script = support.FAKE_SERIAL + RECORD_VIOLATIONS

    def tearDown(self):
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        super().tearDown()

    def test_only_the_pages_own_scripts_and_builder_run(self):
        policy = self.run_js("""return document.querySelector(
            'meta[http-equiv="Content-Security-Policy"]')?.content ?? '';""")
        self.assertIn("script-src 'self' 'wasm-unsafe-eval'", policy)
        self.assertIn("default-src 'self'", policy)
        # No inline script or handler that the policy would have to allow.
        self.assertEqual(self.run_js("""return [...document.querySelectorAll('*')].flatMap((e) =>
            (e.tagName === 'SCRIPT' && !e.src ? ['inline script'] : [])
              .concat([...e.attributes].filter((a) => a.name.startsWith('on')).map((a) => a.name)));"""),
            [])
        # The builder (WebAssembly), a download and a failure, with no breach.
        self.choose_port(0)
        self.choose_files(("game.bin", pattern(8192)))
        self.el("download").click()
        self.wait_idle()
        self.assertTrue(self.status().startswith("Sent 8249 bytes"), self.status())
        self.choose_files(("odd.bin", b"x" * 100))
        self.el("download").click()
        support.wait_for(lambda: self.status().startswith("Download failed"), "a refusal")
        self.assertEqual(self.run_js("return window.__violations;"), [])
        # The policy holds: a script put in by anything else does not run.
        self.run_js("""const s = document.createElement('script');
            s.textContent = 'window.__injected = true;'; document.head.append(s);""")
        self.assertIsNone(self.run_js("return window.__injected ?? null;"))
        self.assertEqual(len(self.run_js("return window.__violations;")), 1)

    def test_colours_follow_the_system_scheme_with_readable_contrast(self):
        for scheme, dark_face in (("light", False), ("dark", True)):
            with self.subTest(scheme):
                self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                    "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                self.fresh_page()
                face = self.run_js("""return getComputedStyle(document.documentElement)
                    .backgroundColor.match(/\\d+/g).map(Number);""")
                self.assertEqual(sum(face) / 3 < 64, dark_face, face)
                # Every text: the notices, the help, and a failure's message.
                self.run_js("for (const id of ['update', 'no-serial']) "
                            "document.getElementById(id).hidden = false;")
                self.el("download").click()
                support.wait_for(lambda: self.status().startswith("Download failed"), "a refusal")
                contrasts = self.run_js(CONTRASTS)
                self.assertIn("status", [name for name, _, _ in contrasts])
                self.assertIn("update-reload", [name for name, _, _ in contrasts])
                for name, ratio, large in contrasts:
                    self.assertGreaterEqual(ratio, 3 if large else 4.5, name)

    def test_installs_as_an_app_with_a_maskable_icon(self):
        manifest = self.run_async_js("return (await fetch('manifest.webmanifest')).json();")
        self.assertEqual(manifest["id"], "/kestrelwing")
        maskable = [i for i in manifest["icons"] if i.get("purpose") == "maskable"]
        self.assertEqual([i["sizes"] for i in maskable], ["512x512"])
        # Opaque everywhere, and the icon itself within the safe zone: the
        # circle of radius 40 % that any mask keeps.
        outside, inside, clear = self.run_async_js("""
            const image = await createImageBitmap(await (await fetch(arguments[0])).blob());
            const canvas = new OffscreenCanvas(image.width, image.height);
            const context = canvas.getContext('2d');
            context.drawImage(image, 0, 0);
            const { data, width, height } = context.getImageData(0, 0, image.width, image.height);
            const at = (x, y) => data.slice(4 * (y * width + x), 4 * (y * width + x) + 4).join();
            const face = at(0, 0);
            let outside = 0, inside = 0, clear = 0;
            for (let y = 0; y < height; y++) {
              for (let x = 0; x < width; x++) {
                const pixel = at(x, y);
                if (!pixel.endsWith(',255')) clear++;
                if (pixel === face) continue;
                if ((x + 0.5 - width / 2) ** 2 + (y + 0.5 - height / 2) ** 2 > (0.4 * width) ** 2) outside++;
                else inside++;
              }
            }
            return [outside, inside, clear];""", maskable[0]["src"])
        self.assertEqual((outside, clear), (0, 0))
        self.assertGreater(inside, 512 * 512 // 10)
