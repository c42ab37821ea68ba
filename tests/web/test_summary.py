"""The image's summary and memory map before it is sent: the lines and
blocks of `kestrelwing-cli inspect` on the image the page would send, kept
to the files chosen now, and readable in either colour scheme."""

import json
import os
import subprocess

import support
from test_build import WORKED_EXAMPLE, pattern
from test_files import PICKER_WITH_HANDLE, REWRITE
from test_hygiene import CONTRASTS

# Several segments, part pages at both ends of a mapping, a preload, an
# attribute range that ends inside its page and bank switching.
MULTI_SEGMENT = (b"[mapping]\n$0000 - $05FF = $5100\n$0600 - $06FF = $7000\n"
                 b"[preload]\n$0700 - $07FF = $8800\n[memattr]\n$D000 - $D2FF = 2\n"
                 b"[bankswitch]\n$F000 - $FFFF\n")

# The map of MULTI_SEGMENT as its table gives it, worked out by hand: the
# tables reach from block 1 of page 10 to block 6 of page 11, and from block
# 0 to block 2 of page 26.
MULTI_SEGMENT_TABLE = [
    ["$0000 - $50FF", "unmapped"],
    ["$5100 - $56FF", "segment 1"],
    ["$5700 - $6FFF", "unmapped"],
    ["$7000 - $70FF", "segment 2"],
    ["$7100 - $87FF", "unmapped"],
    ["$8800 - $88FF", "segment 3"],
    ["$8900 - $CFFF", "unmapped"],
    ["$D000 - $D2FF", "attribute page"],
    ["$D300 - $EFFF", "unmapped"],
    ["$F000 - $FFFF", "bank-switch page"],
]

# What the page shows: inspect's lines, the notes, and each block's classes.
SHOWN = """
const ids = ['summary-lines', 'summary-notes'];
const [lines, notes] = ids.map((id) => [...document.getElementById(id).children].map((e) => e.textContent));
return {lines, notes,
        blocks: [...document.querySelectorAll('#map-grid .block')].map((e) => [...e.classList].sort()),
        table: [...document.querySelectorAll('#map-table tr')].map((r) => [...r.cells].map((c) => c.textContent))};
"""


def inspect_with_cli(folder, image, *options):
    path = os.path.join(folder, "inspected.rom")
    with open(path, "wb") as f:
        f.write(image)
    done = subprocess.run([support.CLI, "inspect", path, *options], capture_output=True,
                          env=dict(os.environ, KESTRELWING_PORTS=""), timeout=support.WAIT_S)
    return done.stdout.decode()


def is_table_line(line):
    """inspect's page tables, which the page draws as the map instead."""
    return line.startswith(("pages ", "range table", "  ", "table CRC"))


def expected_classes(parsed):
    """Each block's classes as the map draws them, from inspect's JSON: the
    last record over it, and its page's flags where the page's range reaches
    (none without the tables)."""
    segments = [-1] * 256
    for i, record in enumerate(parsed["records"]):
        for block in range(record["startHigh"], record["endHigh"] + 1):
            segments[block] = i
    classes = []
    for block, segment in enumerate(segments):
        page = parsed["pages"][block // 8] if "pages" in parsed else None
        flags = page["flags"] if page and page["firstBlock"] <= block % 8 <= page["lastBlock"] else 0
        mapped, attribute, bank = flags & 1, flags & 2, flags & 8
        fill = ("segment-%d" % (segment % 8) if segment >= 0 else "attribute" if attribute
                else "bank-switch" if bank else "mapped" if mapped else "unmapped")
        marks = ["attribute-mark"] * bool(attribute) + ["bank-switch-mark"] * bool(bank)
        classes.append(sorted(["block", fill] + marks))
    return classes


class SummaryTest(support.PageTest):
    def summary_shown(self):
        return self.el("summary").is_displayed()

    def shown(self):
        support.wait_for(self.summary_shown, "the summary")
        return self.run_js(SHOWN)

    def record_lines(self):
        return [line for line in self.shown()["lines"] if line.startswith("record ")]

    def test_the_summary_and_map_are_inspects_of_the_image_to_send(self):
        self.write_file("whole.bin", pattern(8192))
        whole, _ = support.build_with_cli(self.folder, "whole.bin")
        cases = [
            # name, binary name, binary, configuration name, configuration
            ("a standard layout", "game.bin", pattern(24576), None, None),
            ("several segments", "game.bin", pattern(2048), "game.cfg", MULTI_SEGMENT),
            ("the worked example", "game.bin", pattern(25088, 5), "game.cfg",
             WORKED_EXAMPLE.encode()),
            ("notes on overlapping segments", "game.bin", pattern(1024), "game.cfg",
             b"[mapping]\n$0000 - $00FF = $5000\n$0100 - $01FF = $5000\n"),
            # Sent as it is, with its faults told before it goes.
            ("a .rom image cut short", "cut.rom", whole[:-10], None, None),
        ]
        for name, binary_name, binary, config_name, config in cases:
            with self.subTest(name):
                self.fresh_page()
                self.choose_files((binary_name, binary),
                                  config_name and (config_name, config))
                shown = self.shown()
                image, notes = support.build_with_cli(self.folder, binary_name, config_name)
                self.assertEqual(shown["notes"], notes)
                text = inspect_with_cli(self.folder, image).splitlines()
                self.assertEqual(shown["lines"], [line for line in text if not is_table_line(line)])
                self.assertEqual(shown["lines"][0], "image: %d bytes" % len(image))
                parsed = json.loads(inspect_with_cli(self.folder, image, "--json"))
                self.assertEqual(shown["blocks"], expected_classes(parsed))
                if name == "several segments":
                    self.assertEqual(shown["table"], MULTI_SEGMENT_TABLE)

    def test_the_summary_follows_the_files_and_a_refused_build_shows_none(self):
        self.assertFalse(self.summary_shown())
        self.choose_files(("game.bin", pattern(8192)))
        self.assertEqual(len(self.record_lines()), 1)
        self.choose_files(config=("game.cfg", MULTI_SEGMENT))
        support.wait_for(lambda: len(self.record_lines()) == 3, "the configuration's three segments")
        # Padding that would cover the next segment: refused.
        self.choose_files(config=("bad.cfg", b"[mapping]\n$0000 - $007F = $5000\n"
                                             b"$0080 - $00FF = $5080\n"))
        support.wait_for(lambda: not self.summary_shown(), "the summary gone")
        self.choose_files(config=("game.cfg", MULTI_SEGMENT))
        support.wait_for(self.summary_shown, "the summary back")
        # Rebuilt on disk since it was chosen: Save fails, and so the summary goes.
        self.write_file("game.bin", pattern(16384))
        self.el("save").click()
        support.wait_for(lambda: "failed" in self.status(), "the failure")
        self.assertFalse(self.summary_shown())

    def test_a_file_picked_with_a_handle_is_summed_up_as_it_is_on_disk(self):
        self.run_async_js(PICKER_WITH_HANDLE)
        self.run_async_js(REWRITE, list(pattern(8192)))
        self.run_js("document.getElementById('binary').click();")
        support.wait_for(lambda: self.shown()["lines"][0] == "image: 8249 bytes", "the summary")
        self.run_async_js(REWRITE, list(pattern(16384)))
        self.el("save").click()
        support.wait_for(lambda: self.status().startswith("Saved"), "the save")
        self.assertEqual(self.shown()["lines"][0], "image: 16441 bytes")

    def test_every_text_is_readable_in_both_schemes(self):
        try:
            for scheme in ("light", "dark"):
                with self.subTest(scheme):
                    self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                        "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                    self.fresh_page()
                    self.choose_files(("game.bin", pattern(1024)),
                                      ("game.cfg", b"[mapping]\n$0000 - $00FF = $5000\n"
                                                   b"$0100 - $01FF = $5000\n"))
                    self.shown()
                    self.run_js("document.getElementById('map-as-table').open = true;")
                    contrasts = self.run_js(CONTRASTS)
                    names = [name for name, _, _ in contrasts]
                    for shown in ("LI: image: 1085 bytes", "LI: game.cfg:3: warning",
                                  "LI: Segment 1", "TD: segment 2"):
                        self.assertTrue(any(n.startswith(shown) for n in names), shown)
                    for name, ratio, large in contrasts:
                        self.assertGreaterEqual(ratio, 3 if large else 4.5, name)
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
