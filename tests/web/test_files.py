"""Files read afresh on every Download and Save: a file that changed on disk
or went away since it was chosen is told with what to do, and no promise
rejects unhandled."""

import os

import support
from test_build import pattern

REJECTIONS = """
window.__rejections = [];
window.addEventListener('unhandledrejection', (e) => window.__rejections.push(String(e.reason)));
"""


class FreshFilesTest(support.PageTest):
    def test_a_file_changed_or_gone_since_it_was_chosen_is_told(self):
        for change in ("changed", "gone"):
            for button, action in (("download", "Download"), ("save", "Save")):
                with self.subTest(change=change, action=action):
                    self.fresh_page()
                    self.run_js(REJECTIONS)
                    self.choose_port(0)
                    self.choose_files(("game.bin", pattern(8192, 1)))
                    # As in the edit-assemble-send loop: the binary is rebuilt.
                    path = os.path.join(self.folder, "game.bin")
                    if change == "changed":
                        self.write_file("game.bin", pattern(16384, 2))
                    else:
                        os.remove(path)
                    self.el(button).click()
                    support.wait_for(lambda: "failed" in self.status(), "the failure")
                    self.assertEqual(self.status(), "%s failed: game.bin changed on disk since "
                                     "it was chosen: choose it again" % action)
                    self.assertEqual(self.run_js("return window.__rejections;"), [])
                    self.assertFalse(self.el(button).get_attribute("disabled"))
                    self.assertEqual(self.fake_port()["writes"], [])


    def test_a_file_chosen_again_from_the_same_place_is_read_anew(self):
        # The field's own pick, as where the browser's picker gives no handles.
        self.choose_files(("game.bin", pattern(8192, 1)))
        self.write_file("game.bin", pattern(16384, 2))
        self.el("save").click()
        support.wait_for(lambda: "failed" in self.status(), "the failure")
        self.assertIn("choose it again", self.status())
        # The same path again: the browser fires no change event for it.
        self.choose_files(("game.bin", pattern(16384, 2)))
        self.el("save").click()
        support.wait_for(lambda: self.status().startswith("Saved"), "the save")
        self.assertEqual(self.status(), "Saved 16441 bytes as game.rom")


class BuilderLoadTest(support.BrowserTest):
    """A builder that cannot be fetched is told, with what to do."""

    script = support.FAKE_SERIAL + REJECTIONS

    def test_a_builder_that_does_not_load_is_told(self):
        self.driver.execute_cdp_cmd("Network.enable", {})
        self.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*kestrelwing-builder.wasm"]})
        self.driver.get(support.page_url())
        support.wait_for(lambda: self.run_js(
            "return !document.getElementById('load-failed').hidden;"), "the notice")
        notice = self.driver.find_element("id", "load-failed").text
        self.assertTrue(notice.startswith("The page's builder could not be loaded ("), notice)
        self.assertIn("Reload the page", notice)
        self.assertEqual(self.run_js("return window.__rejections;"), [])


# The browser's picker, answering with a handle on a file in the page's own
# storage that the test can then change.
PICKER_WITH_HANDLE = """
const root = await navigator.storage.getDirectory();
window.__handle = await root.getFileHandle('game.bin', {create: true});
window.showOpenFilePicker = async () => [window.__handle];
"""
REWRITE = """
const writable = await window.__handle.createWritable();
await writable.write(new Uint8Array(arguments[0]));
await writable.close();
"""


class HandleTest(support.PageTest):
    def test_a_file_picked_with_a_handle_is_re_read_at_each_use(self):
        self.run_async_js(PICKER_WITH_HANDLE)
        self.run_async_js(REWRITE, list(pattern(8192, 1)))
        self.run_js("document.getElementById('binary').click();")
        support.wait_for(lambda: self.chosen()[0] == "game.bin", "the pick")
        self.el("save").click()
        support.wait_for(lambda: self.status().startswith("Saved"), "the save")
        self.assertEqual(self.status(), "Saved 8249 bytes as game.rom")
        # Rebuilt on disk: the next Save builds from the new bytes.
        self.run_async_js(REWRITE, list(pattern(16384, 2)))
        self.el("save").click()
        support.wait_for(lambda: "16" in self.status(), "the second save")
        self.assertTrue(self.status().startswith("Saved 16"), self.status())


# A drop whose items give handles, as a drop from the file manager does in a
# browser with the File System Access API (a drop made by a script gives
# none): each item answers with a handle on a file of that name in the
# page's own storage.
DROP_WITH_HANDLES = """
const [names, contents] = arguments;
const root = await navigator.storage.getDirectory();
window.__handles = {};
const dt = new DataTransfer();
for (const [i, name] of names.entries()) {
  const handle = await root.getFileHandle(name, {create: true});
  const writable = await handle.createWritable();
  await writable.write(new Uint8Array(contents[i]));
  await writable.close();
  window.__handles[name] = handle;
  dt.items.add(await handle.getFile());
}
DataTransferItem.prototype.getAsFileSystemHandle = async function () {
  return window.__handles[this.getAsFile().name];
};
document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
"""
REWRITE_DROPPED = """
const [name, content] = arguments;
const writable = await window.__handles[name].createWritable();
await writable.write(new Uint8Array(content));
await writable.close();
"""


class DroppedHandleTest(support.PageTest):
    CONFIG = b"[mapping]\n$0000 - $01F3 = $5000\n"

    def expected(self, binary):
        self.write_file("game.bin", binary)
        self.write_file("game.cfg", self.CONFIG)
        image, lines = support.build_with_cli(self.folder, "game.bin", "game.cfg")
        self.assertIsNotNone(image, lines)
        return image

    def sent(self):
        """Downloads; the bytes that reached the line."""
        before = len(self.fake_port()["received"])
        self.el("download").click()
        self.wait_idle()
        self.assertTrue(self.status().startswith("Sent"), self.status())
        port = support.wait_for(lambda: (p := self.fake_port()) and not p["isOpen"] and p, "the close")
        return bytes(port["received"][before:])

    def test_a_dropped_file_with_a_handle_is_re_read_at_each_download(self):
        self.choose_port(0)
        first, second = pattern(1000, 1), pattern(1000, 2)
        self.run_async_js(DROP_WITH_HANDLES, ["game.bin", "game.cfg"], [list(first), list(self.CONFIG)])
        self.assertEqual(self.chosen(), ["game.bin", "game.cfg"])
        self.assertEqual(self.sent(), self.expected(first))
        # Rebuilt on disk: the next Download sends the new bytes.
        self.run_async_js(REWRITE_DROPPED, "game.bin", list(second))
        self.assertEqual(self.sent(), self.expected(second))
