"""buildImage in Chromium against `kestrelwing-cli build` on the same files:
the same image byte for byte, and the same messages and remarks in order."""

import base64
import glob
import os
import tempfile

import support

WORKED_EXAMPLE = (
    "; cartridge memory map\n[mapping]\n$0000 - $1FFF = $5000   ; program\n"
    "$2000 - $2FFF = $D000\n[memattr]\n$D000 - $DFFF = 2\n[bankswitch]\n$F000 - $FFFF\n"
    "[preload]\n$3000 - $30FF = $8800\n")


def pattern(size, seed=0):
    return bytes((i + seed) % 256 for i in range(size))


# name, binary name, binary, configuration name, configuration (None: none)
GOLDEN = [
    ("fixed layout of 8192 bytes", "game.bin", pattern(8192), None, None),
    ("fixed layout of 16384 bytes", "GAME.ITV", pattern(16384, 1), None, None),
    ("fixed layout of 24576 bytes", "game.bin", pattern(24576, 2), None, None),
    ("fixed layout of 32768 bytes", "game.bin", pattern(32768, 3), None, None),
    ("one segment from three bytes", "abc.bin", b"abc", "map.cfg",
     b"[mapping]\n$0000 - $00FF = $5000\n"),
    ("worked example", "game.bin", pattern(25088, 5), "game.cfg", WORKED_EXAMPLE.encode()),
    ("a .rom image passed through", "x.Rom", pattern(777, 9), "ignored.cfg", b"[mapping]\n"),
    ("an empty .rom image", "empty.rom", b"", None, None),
    ("a size no layout fits", "game.bin", pattern(8191), None, None),
    ("a name that is no binary", "game.txt", pattern(8192), None, None),
    ("no segment in the configuration", "game.bin", pattern(8192), "map.cfg",
     b"[memattr]\n$5000 - $5FFF = 2\n"),
    ("no segment and no layout", "game.bin", pattern(100), "map.cfg", b"; nothing\n"),
    ("a segment that does not end above its start", "game.bin", pattern(512), "map.cfg",
     b"[mapping]\n$0000 - $00FF = $5000\n$1000 - $1000 = $6000\n"),
    ("more than the cartridge takes", "game.bin", pattern(1000), "map.cfg",
     b"[mapping]\n$0000 - $FFFF = $0000\n$0000 - $00FF = $5000\n"),
    ("overlapping segments", "game.bin", pattern(1000), "map.cfg",
     b"[mapping]\n$0000 - $0FFF = $5000\n$1000 - $10FF = $5800\n"),
    ("padding that would cover a segment", "game.bin", pattern(1000), "map.cfg",
     b"[mapping]\n$0000 - $007F = $5000\n$0080 - $00FF = $5080\n"),
    ("more than twenty segments", "game.bin", pattern(100), "map.cfg",
     b"[mapping]\n" + b"".join(b"$0000 - $00FF = $%X000\n" % (i % 16) for i in range(21))),
    ("carriage returns alone and a zero byte", "game.bin", pattern(4096), "map.cfg",
     b"[mapping]\r$0000 - $00FF = $5000\r;x\r$0100 - $01FF = $6000\x00[preload]\n"),
    ("names outside ASCII", "spiel-größe-ゲーム.bin", pattern(600), "karte-größe.cfg",
     b"[mapping]\n$0000 - $012B = $5000\n"),
    ("an empty binary with a configuration", "empty.bin", b"", "map.cfg",
     b"[mapping]\n$0000 - $00FF = $5000\n"),
]


def corpus_cases():
    """The fuzz corpus of the builder, read by the fuzz target's layout; the
    injected read failures and capacity have no command-line form and are left
    out, so those inputs build like the others."""
    names = ["game.bin", "game.rom", "GAME.ITV", "x.Rom"]
    root = os.path.join(support.ROOT, "fuzz", "corpus", "fuzz_build_image")
    for path in sorted(glob.glob(os.path.join(root, "*"))):
        with open(path, "rb") as f:
            data = f.read()
        if len(data) < 5:
            continue
        mode = data[0]
        rest = data[5:]
        config_length = min(data[1] | (data[2] << 8), len(rest))
        config, binary = rest[:config_length], rest[config_length:]
        if mode & 0x80:
            size = 8192 * (1 + (data[4] & 3))
            binary = binary[:size] + bytes(max(size - len(binary), 0))
        yield (os.path.basename(path), names[mode & 3], binary,
               "map.cfg" if mode & 0x04 else None, config if mode & 0x04 else None)


def expected_lines(result):
    """The command line's stderr as the page's result tells it."""
    lines = list(result["notes"])
    for text, detail in zip(result["messages"], result["details"]):
        lines.append(text)
        if detail:
            lines.append("  " + detail)
    return lines


class BuildImageTest(support.BrowserTest):
    def setUp(self):
        support.open_page(self.driver)

    def build_in_browser(self, cases):
        encoded = [[base64.b64encode(binary).decode(), name,
                    None if config is None else base64.b64encode(config).decode(), config_name]
                   for _, name, binary, config_name, config in cases]
        return self.run_async_js("""
            const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
            const text = (image) => btoa(String.fromCharCode(...image));
            const out = [];
            for (const [binary, name, config, configName] of arguments[0]) {
              const r = await window.kestrelwing.buildImage(bytes(binary), name,
                config === null ? null : bytes(config), configName ?? undefined);
              let image = '';
              for (let i = 0; i < r.image.length; i += 8192) image += String.fromCharCode(...r.image.subarray(i, i + 8192));
              out.push({ok: r.ok, image: btoa(image), messages: r.messages, details: r.details,
                        notes: r.notes, isBytes: r.image instanceof Uint8Array});
            }
            return out;""", encoded)

    def check_against_cli(self, cases):
        results = self.build_in_browser(cases)
        self.assertEqual(len(results), len(cases))
        with tempfile.TemporaryDirectory() as folder:
            for (label, name, binary, config_name, config), result in zip(cases, results):
                with self.subTest(label):
                    for f in os.listdir(folder):
                        os.remove(os.path.join(folder, f))
                    if support.is_accepted_name(name):
                        with open(os.path.join(folder, name), "wb") as f:
                            f.write(binary)
                    if config_name is not None:
                        with open(os.path.join(folder, config_name), "wb") as f:
                            f.write(config)
                    image, lines = support.build_with_cli(folder, name, config_name)
                    self.assertTrue(result["isBytes"])
                    self.assertEqual(result["ok"], image is not None)
                    self.assertEqual(base64.b64decode(result["image"]), image or b"")
                    self.assertEqual(expected_lines(result), lines)

    def test_golden_cases_match_the_command_line(self):
        self.check_against_cli(GOLDEN)

    def test_fuzz_corpus_matches_the_command_line(self):
        cases = list(corpus_cases())
        self.assertGreater(len(cases), 100)
        self.check_against_cli(cases)

    def test_known_images(self):
        # Independent of the command line: the fixed bytes of two small images.
        results = self.build_in_browser([GOLDEN[0], GOLDEN[4]])
        first = base64.b64decode(results[0]["image"])
        self.assertEqual(len(first), 8249)
        self.assertEqual(first[:5], b"\xA8\x01\xFE\x50\x5F")
        self.assertEqual(first[8197:8199], b"\xF3\x11")
        self.assertEqual(first[-2:], b"\x70\x4C")
        second = base64.b64decode(results[1]["image"])
        self.assertEqual(len(second), 569)
        self.assertEqual(second[517:519], b"\xA1\x46")
        self.assertEqual(second[-2:], b"\xD2\x18")

    def test_results_of_one_build_do_not_leak_into_the_next(self):
        results = self.build_in_browser([GOLDEN[8], GOLDEN[0], GOLDEN[9]])
        self.assertEqual([r["ok"] for r in results], [False, True, False])
        self.assertEqual(results[0]["messages"], ["Bad File size!", "Error reading ROM!"])
        self.assertEqual(results[1]["messages"], [])
        self.assertEqual(results[2]["messages"], ["You must specify a binary to download!"])
        self.assertEqual(results[2]["image"], "")
