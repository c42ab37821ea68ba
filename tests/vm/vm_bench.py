#!/usr/bin/env python3
"""Downloads through real Linux serial drivers: kestrelwing-cli runs in a small
QEMU guest and sends to kestrelwing-sim on the host, through the 8250 driver of
an emulated 16550 (/dev/ttyS1) and the ftdi_sio driver of an emulated FTDI
USB adapter (/dev/ttyUSB0). Each scenario is one named result.

Usage: vm_bench.py GUEST_DIR SIM [NAME_FILTER]"""

import os
import re
import shutil
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vm_lib import Guest, Hung, Sim  # noqa: E402

RATES = ["2400", "4800", "9600", "14400", "19200", "38400", "57600"]
UART = "/dev/ttyS1"
ADAPTER = "/dev/ttyUSB0"
CHUNK = 1024
# The 8250 driver's transmit buffer in the guest.
GUEST_BUFFER = 4096
# Settings that no driver has by default, so a restore that puts back the
# defaults rather than what it found is seen (stty -g compares them all).
FOUND_SETTINGS = "1200 cs7 parenb -hupcl"
BOOT_SECONDS = 120
COMMAND_SECONDS = 60


def line_time(nbytes, rate):
    """Seconds that `nbytes` take on a line at `rate` baud, 10 bits a byte."""
    return nbytes * 10.0 / int(rate)


class Skipped(Exception):
    pass


class Download:
    """What one kw_download printed, with the host's time of each line."""

    def __init__(self, status, lines):
        self.lines = lines
        self.started = next((t for t, text in lines if text == "started"), None)
        ends = [(t, text) for t, text in lines if text.startswith("exit ")]
        self.ended, self.exit = (ends[0][0], int(ends[0][1][5:])) if ends else (None, None)
        self.messages = [(t, text) for t, text in lines
                         if text.startswith("kestrelwing-cli:") or text.startswith("  ")]
        self.after = [text for t, text in lines
                      if text.startswith("settings ") or text.startswith("lock file left")]
        self.focus = None

    def text(self):
        """The output, each line with its time after "started"; of the trace
        only the lines near `self.focus` (a host time) and the last few."""
        zero = self.started or (self.lines[0][0] if self.lines else 0.0)
        traced = [i for i, (t, text) in enumerate(self.lines) if text.startswith("trace ")]
        shown = set(traced[-6:])
        if self.focus is not None:
            shown |= {i for i in traced if abs(self.lines[i][0] - self.focus) <= 0.4}
        out = []
        for i, (t, text) in enumerate(self.lines):
            if i in traced and i not in shown:
                continue
            out.append("%+7.2f s  %s" % (t - zero, text))
        if len(shown) < len(traced):
            out.append("(%d of %d trace lines shown)" % (len(shown), len(traced)))
        return "\n".join(out)

    def expect(self, condition, what):
        if not condition:
            raise AssertionError(what + "; guest output:\n" + self.text())

    def expect_clean(self, settings=True):
        """Port settings as found (when the device is still there) and no lock file."""
        if settings:
            self.expect("settings as found" in self.after, "port settings not as found")
        self.expect(not any(a.startswith("lock file left") for a in self.after),
                    "a lock file was left")

    def message_times(self, text):
        return [t for t, line in self.messages if text in line]


class Bench:
    def __init__(self, guest_dir, sim, only):
        self.guest_dir = guest_dir
        self.sim_program = sim
        self.only = only
        self.work = os.path.join(guest_dir, "run")
        shutil.rmtree(self.work, ignore_errors=True)  # the logs of this run only
        os.makedirs(self.work)
        self.data = os.path.join(guest_dir, "data")
        self.results = []
        self.guest = None
        self.boots = 0
        self.sims = []
        self.adapter_serial = 0
        self.adapter = None
        self.adapter_sim = None
        self.images = 0

    # ---- plumbing

    def sim(self, name, *args):
        sim = Sim(self.sim_program, self.work, re.sub(r"\W+", "-", name), list(args))
        self.sims.append(sim)
        return sim

    def stop_sims(self):
        for sim in self.sims:
            sim.stop()
        self.sims = []

    def boot(self, setup):
        self.boots += 1
        self.guest = Guest(self.guest_dir, os.path.join(self.work, "guest-%d.log" % self.boots))
        self.guest.boot(BOOT_SECONDS)
        for line in setup:
            status, lines = self.guest.run(line, COMMAND_SECONDS)
            if status != 0:
                raise RuntimeError("guest set-up %r failed: %s" % (line, lines))

    def end_guest(self):
        if self.guest:
            self.guest.stop()
        self.guest = None
        self.adapter = None
        if self.adapter_sim:
            self.adapter_sim.stop()
        self.adapter_sim = None
        self.stop_sims()

    def group(self, setup, scenarios):
        """Runs scenarios in one boot; a scenario that hangs the guest fails,
        and the rest go on in a fresh boot."""
        scenarios = [(n, f) for n, f in scenarios if not self.only or self.only in n]
        if not scenarios:
            return
        try:
            for name, function in scenarios:
                if not self.guest:
                    try:
                        self.boot(setup)
                    except (Hung, RuntimeError, OSError) as e:
                        self.record(name, "FAIL", "the guest did not boot: %s" % e)
                        self.end_guest()
                        continue
                self.run_one(name, function)
        finally:
            self.end_guest()

    def run_one(self, name, function):
        began = time.monotonic()
        try:
            function()
            outcome, detail = "PASS", ""
        except Skipped as e:
            outcome, detail = "SKIP", str(e)
        except Hung as e:
            outcome, detail = "FAIL", "guest hung: %s (QEMU ended, next scenario boots anew)" % e
            self.end_guest()
        except Exception as e:  # an assertion or a QMP refusal
            outcome, detail = "FAIL", "%s: %s" % (type(e).__name__, e)
        finally:
            self.stop_sims()
        self.record(name, outcome, detail, time.monotonic() - began)

    def record(self, name, outcome, detail, seconds=0.0):
        self.results.append((name, outcome, detail))
        print("%-4s %s (%.1f s)" % (outcome, name, seconds), flush=True)
        if detail:
            print("     " + detail.replace("\n", "\n     "), flush=True)

    @staticmethod
    def download_line(device, port, rate, image, env, options=""):
        """The guest's kw_download line; `env` is the KESTRELWING_PORTS value,
        or None for the automatic map."""
        prefix = "KESTRELWING_PORTS='%s' " % env if env is not None else ""
        return "%skw_download %s %s %s /data/%s %s" % (prefix, device, port, rate, image, options)

    def download(self, device, port, rate, image, env, options=""):
        line = self.download_line(device, port, rate, image, env, options)
        return Download(*self.guest.run(line, COMMAND_SECONDS))

    def listed_ports(self):
        """`kestrelwing-cli ports` of the automatic map: {COM name: device}
        and the whole text."""
        status, lines = self.guest.run("kestrelwing-cli ports", COMMAND_SECONDS)
        listed = {f[0]: f[1] for f in (t.split() for _, t in lines) if f and f[0].startswith("COM")}
        return listed, "\n".join(t for _, t in lines)

    def com_name(self, device):
        """The COM name that the automatic map gives `device`."""
        listed, text = self.listed_ports()
        for name, listed_device in listed.items():
            if listed_device == device:
                return name
        raise AssertionError("%s is not in the automatic map:\n%s" % (device, text))

    def expect_received(self, sim, image, count=1):
        verdicts = sim.wait_verdicts(count, 30)
        if len(verdicts) < count:
            raise AssertionError("the cartridge reported no image: " + sim.stderr())
        verdict = verdicts[count - 1]
        if "expect" in verdict:
            match = verdict["expect"]["match"]
        else:  # --save: compare the file it just wrote
            with open(os.path.join(self.data, image), "rb") as a, open(sim.saved, "rb") as b:
                match = a.read() == b.read()
        if not match:
            raise AssertionError("the cartridge received other bytes: %s" % verdict)
        return verdict

    def plug_adapter(self, sim):
        """Plugs an FTDI adapter whose host end is `sim`'s pseudo-terminal;
        the simulator lives until the adapter is unplugged."""
        self.unplug_adapter()
        self.adapter_sim = sim
        self.adapter_serial += 1
        n = self.adapter_serial
        self.guest.qmp("chardev-add", id="ftdi%d" % n,
                       backend={"type": "serial", "data": {"device": sim.pty}})
        self.guest.qmp("device_add", driver="usb-serial", id="adapter%d" % n,
                       chardev="ftdi%d" % n, bus="xhci.0")
        self.adapter = n
        status, _ = self.guest.run("kw_wait_device %s 20 && stty -F %s %s"
                                   % (ADAPTER, ADAPTER, FOUND_SETTINGS), 30)
        if status != 0:
            raise AssertionError("%s did not appear after device_add" % ADAPTER)

    def unplug_adapter(self):
        """device_del: the adapter goes as if pulled out. Its host end stays
        open until then: an adapter whose host end closes mid-transfer hangs
        QEMU."""
        if self.adapter is None:
            return
        n, self.adapter = self.adapter, None
        self.guest.qmp("device_del", id="adapter%d" % n)
        self.guest.wait_event("DEVICE_DELETED", 10)
        self.guest.run("kw_wait_device %s 10 gone" % ADAPTER, 20)
        self.adapter_sim.stop()
        self.adapter_sim = None
        self.guest.qmp("chardev-remove", id="ftdi%d" % n)

    # ---- the 16550

    def uart_rate(self, rate, automatic):
        image = "short.rom"
        sim = self.sim("uart-%s-%s" % (rate, automatic), "--expect",
                       os.path.join(self.data, image))
        self.guest.attach_line(sim.pty)
        port = self.com_name(UART) if automatic else "COM1"
        d = self.download(UART, port, rate, image, None if automatic else "COM1=" + UART)
        d.expect(d.exit == 0, "the download failed")
        d.expect_clean()
        self.expect_received(sim, image)

    def uart_ports(self):
        listed, text = self.listed_ports()
        want = {"COM1": "/dev/ttyS0", "COM2": "/dev/ttyS1"}
        for n in range(3, 10):
            want["COM%d" % n] = "-"
        if listed != want or "without a COM name" in text:
            raise AssertionError("ports lists other devices than the two UARTs:\n" + text)

    def uart_end_of_paced_download(self):
        """With the cartridge taking bytes at line rate, the command ends
        within a chunk's line time of the cartridge's last byte."""
        rate, image = "57600", "long.rom"
        sim = self.sim("paced", "--line-rate", rate, "--expect", os.path.join(self.data, image))
        self.guest.attach_line(sim.pty)
        d = self.download(UART, "COM1", rate, image, "COM1=" + UART)
        d.expect(d.exit == 0, "the download failed")
        d.expect_clean()
        verdict = self.expect_received(sim, image)
        ended_unix = time.time() - (time.monotonic() - d.ended)
        early = verdict["lastByteUnix"] - ended_unix
        chunk_time = line_time(CHUNK, rate)
        d.expect(abs(early) <= chunk_time,
                 "the command ended %.3f s before the cartridge's last byte; a chunk's line "
                 "time is %.3f s" % (early, chunk_time))

    def uart_trace(self):
        """The UART's queue shows the line's pace only while the host's
        buffers are full: a plain write fills them first, and the cartridge
        takes bytes at 38400 baud while the download runs at 57600, so they
        stay full. Then the wait after each chunk must see bytes queued and
        last until they are sent."""
        rate, image = "57600", "long.rom"
        status, lines = self.guest.run("kestrelwing-cli download --help", COMMAND_SECONDS)
        if not any("--trace" in t for _, t in lines):
            raise Skipped("no --trace")
        expected = os.path.join(self.work, "prefill-and-image.bin")
        with open(expected, "wb") as out:
            for name in ("prefill.bin", image):
                with open(os.path.join(self.data, name), "rb") as f:
                    out.write(f.read())
        sim = self.sim("trace", "--line-rate", "38400", "--expect", expected)
        self.guest.attach_line(sim.pty)
        status, lines = self.guest.run("kw_write_raw %s %s /data/prefill.bin" % (UART, rate),
                                       COMMAND_SECONDS)
        if status != 0:
            raise AssertionError("the prefill failed: %s" % lines)
        d = self.download(UART, "COM1", rate, image, "COM1=" + UART, "--trace")
        d.expect(d.exit == 0, "the download failed")
        d.expect_clean()
        check_trace(d, rate, os.path.getsize(os.path.join(self.data, image)))
        self.expect_received(sim, image)

    def uart_stall(self):
        """The write error comes within the stall limit (three chunk line
        times and 2 s) of the last progress the trace shows (the limit starts
        anew with each write and wait, up to a chunk's line time later), and
        the command ends within the flush's own limit after it."""
        rate = "57600"
        sim = self.sim("stall", "--stall-after", "4096", "--idle-timeout", "60")
        self.guest.attach_line(sim.pty)
        d = self.download(UART, "COM1", rate, "long.rom", "COM1=" + UART, "--trace")
        d.expect(d.exit == 1, "a stalled cartridge did not fail the download")
        errors = d.message_times("Error writing to comm port!")
        d.expect(len(errors) >= 1, "no \"Error writing to comm port!\"")
        progress = last_progress(d)
        d.expect(progress is not None, "the trace shows no progress at all")
        chunk_time = line_time(CHUNK, rate)
        limit = 3 * chunk_time + 2.0 + chunk_time + 0.5
        d.expect(errors[0] - progress <= limit,
                 "the write error came %.2f s after the last progress, over %.2f s"
                 % (errors[0] - progress, limit))
        flush_limit = 2.0 + 3 * line_time(GUEST_BUFFER, rate) + 0.5
        d.expect(d.ended - errors[0] <= flush_limit,
                 "the command ended %.2f s after the write error, over %.2f s"
                 % (d.ended - errors[0], flush_limit))
        d.expect_clean()

    def uart_break(self):
        rate, image = "57600", "long.rom"
        sim = self.sim("break", "--line-rate", rate, "--idle-timeout", "60")
        self.guest.attach_line(sim.pty)
        before = self.breaks()
        since = self.guest.start(self.download_line(UART, "COM1", rate, image, "COM1=" + UART,
                                                    "--trace"))
        self.wait_sending(since)
        sent = time.monotonic()
        self.guest.qmp("chardev-send-break", id="line")
        d = Download(*self.guest.finish(since, COMMAND_SECONDS))
        d.focus = sent
        counted = self.breaks() - before
        d.expect(counted == 1, "the driver counted %d breaks" % counted)
        d.expect(d.exit == 1, "a break %.1f s into the download, counted by the driver, did "
                 "not fail it" % (sent - d.started))
        errors = d.message_times("Error writing to comm port!")
        d.expect(len(errors) == 1, "not exactly one \"Error writing to comm port!\"")
        d.expect(d.message_times("A break was detected"), "the cause is not the break")
        d.expect(d.ended - sent <= 2.0, "the command ended %.1f s after the break"
                 % (d.ended - sent))
        d.expect_clean()

    def wait_sending(self, since):
        """Waits until the command has written its first chunk, then a little
        more. A loaded guest takes most of a second to start the command, so
        a fixed delay after "started" could land before the port is open;
        the 32 KB of long.rom take 5.7 s at 57600 baud, so this is well
        inside the download."""
        self.guest.wait_line(rb"^trace .* write [1-9]", since, COMMAND_SECONDS)
        time.sleep(0.3)

    def breaks(self):
        status, lines = self.guest.run("kw_breaks 1", COMMAND_SECONDS)
        return int(lines[-1][1].split()[1])

    def uart_hangup(self):
        """Without modem lines a 16550 cannot see the far end go (QEMU drops
        what the closed pseudo-terminal refuses): the download must end, in
        its time, and leave the port as found."""
        rate = "57600"
        sim = self.sim("hangup", "--hangup-after", "4096", "--line-rate", rate)
        self.guest.attach_line(sim.pty)
        d = self.download(UART, "COM1", rate, "long.rom", "COM1=" + UART)
        d.expect(d.exit in (0, 1), "exit status %s" % d.exit)
        d.expect(d.ended - d.started <= 10.0, "the command took %.1f s" % (d.ended - d.started))
        d.expect_clean()

    # ---- the FTDI adapter

    def ensure_adapter(self):
        """The downloads at every rate share one plugged adapter; its
        simulator reports each image (--repeat)."""
        if self.adapter is None:
            saved = os.path.join(self.work, "adapter-series.bin")
            sim = Sim(self.sim_program, self.work, "adapter-series",
                      ["--repeat", "--idle-timeout", "120", "--save", saved])
            sim.saved = saved
            self.plug_adapter(sim)
            self.images = 0

    def adapter_rate(self, rate, automatic):
        self.ensure_adapter()
        try:
            port = self.com_name(ADAPTER) if automatic else "COM1"
            d = self.download(ADAPTER, port, rate, "short.rom",
                              None if automatic else "COM1=" + ADAPTER)
            d.expect(d.exit == 0, "the download failed")
            d.expect_clean()
            self.images += 1
            self.expect_received(self.adapter_sim, "short.rom", self.images)
        except Hung:
            raise
        except Exception:
            # The next scenario gets an adapter and a simulator of its own, so
            # the bytes of this one do not run into its image.
            self.unplug_adapter()
            raise

    def adapter_ports(self):
        self.ensure_adapter()
        listed, text = self.listed_ports()
        want = {"COM1": ADAPTER, "COM2": "/dev/ttyS0", "COM3": "/dev/ttyS1"}
        for n in range(4, 10):
            want["COM%d" % n] = "-"
        if listed != want or "without a COM name" in text:
            raise AssertionError("ports with the adapter plugged:\n" + text)

    def adapter_unplug(self):
        rate, image = "57600", "long.rom"
        size = os.path.getsize(os.path.join(self.data, image))
        sim = Sim(self.sim_program, self.work, "unplug", ["--idle-timeout", "60"])
        self.plug_adapter(sim)
        since = self.guest.start(self.download_line(ADAPTER, "COM1", rate, image,
                                                    "COM1=" + ADAPTER, "--trace"))
        self.wait_sending(since)
        pulled = time.monotonic()
        n, self.adapter = self.adapter, None
        self.guest.qmp("device_del", id="adapter%d" % n)
        d = Download(*self.guest.finish(since, COMMAND_SECONDS))
        self.guest.wait_event("DEVICE_DELETED", 10)
        d.expect(d.exit == 1, "the unplug did not fail the download")
        d.expect(d.ended - pulled <= 2.0, "the command ended %.1f s after the unplug"
                 % (d.ended - pulled))
        d.expect(d.message_times("Error writing to comm port!"), "no write error")
        d.expect(d.message_times("device went away"), "no \"device went away\" cause")
        d.expect_clean(settings=False)
        self.guest.run("kw_wait_device %s 10 gone" % ADAPTER, 20)
        listed, text = self.listed_ports()
        d.expect(ADAPTER not in text, "ports still lists the adapter")
        sim.stop()
        self.adapter_sim = None
        received = sim.verdicts()
        d.expect(not received or received[0]["received"] < size,
                 "the whole image arrived before the unplug")
        self.guest.qmp("chardev-remove", id="ftdi%d" % n)

    def adapter_replug(self):
        image = "short.rom"
        # --repeat: a simulator that ends after its image closes the
        # adapter's host end, and QEMU then unplugs the adapter under the
        # guest's check of the port's settings.
        sim = Sim(self.sim_program, self.work, "replug",
                  ["--repeat", "--idle-timeout", "120",
                   "--expect", os.path.join(self.data, image)])
        self.plug_adapter(sim)
        port = self.com_name(ADAPTER)
        d = self.download(ADAPTER, port, "57600", image, None)
        d.expect(d.exit == 0, "the download failed")
        d.expect_clean()
        self.expect_received(sim, image)

    # ---- the groups

    def run(self):
        uart = [("16550 %s via %s at %s" % (UART, "the automatic map" if auto
                                            else "KESTRELWING_PORTS", rate),
                 lambda rate=rate, auto=auto: self.uart_rate(rate, auto))
                for auto in (False, True) for rate in RATES]
        uart += [
            ("16550 ports with six 8250 slots lists only the UARTs", self.uart_ports),
            ("16550 line-paced download ends with the line", self.uart_end_of_paced_download),
            ("16550 waits on the output queue after each chunk", self.uart_trace),
            ("16550 stalled cartridge fails within the bound", self.uart_stall),
            ("16550 break mid-download is counted and fails the chunk", self.uart_break),
            ("16550 cartridge hanging up mid-download", self.uart_hangup),
        ]
        self.group(["stty -F %s %s" % (UART, FOUND_SETTINGS)], uart)

        adapter = [("FTDI %s via %s at %s" % (ADAPTER, "the automatic map" if auto
                                              else "KESTRELWING_PORTS", rate),
                    lambda rate=rate, auto=auto: self.adapter_rate(rate, auto))
                   for auto in (False, True) for rate in RATES]
        adapter += [
            ("FTDI ports lists the adapter first", self.adapter_ports),
            ("FTDI unplugged mid-download", self.adapter_unplug),
            ("FTDI plugged back is listed and downloads", self.adapter_replug),
        ]
        self.group([], adapter)

        passed = sum(1 for r in self.results if r[1] == "PASS")
        failed = sum(1 for r in self.results if r[1] == "FAIL")
        skipped = sum(1 for r in self.results if r[1] == "SKIP")
        print("%d passed, %d failed%s" % (passed, failed,
                                          ", %d skipped" % skipped if skipped else ""))
        return 1 if failed or not self.results else 0


def trace_events(d):
    """(host time, event, value) of each trace line."""
    return [(t, f[2], int(f[3]) if len(f) > 3 else None)
            for t, f in ((t, text.split()) for t, text in d.lines if text.startswith("trace "))]


def check_trace(d, rate, image_size):
    """The trace of a download behind a backed-up line: most full chunks find
    bytes still queued after their write (the first ones may not, while the
    host's buffers fill up again), and each chunk that does waits until the
    queue drained, at least half the line time of what it found queued."""
    events = trace_events(d)
    d.expect(events and events[-1][1] == "end", "the trace does not end with \"end\"")
    chunks = []
    for t, event, value in events:
        if event == "write":
            chunks.append({"write": t, "bytes": value, "queued": [], "drained": None})
        elif event == "queue" and chunks:
            chunks[-1]["queued"].append(value)
        elif event == "drained" and chunks:
            chunks[-1]["drained"] = t
    d.expect(sum(c["bytes"] for c in chunks) == image_size,
             "the writes of the trace do not add up to the image")
    full = [c for c in chunks if c["bytes"] == CHUNK]
    backed_up = [c for c in full if c["queued"] and c["queued"][0] > 0]
    d.expect(2 * len(backed_up) >= len(full), "only %d of %d chunks found bytes queued "
             "after their write" % (len(backed_up), len(full)))
    for c in backed_up:
        at = "the chunk written at %+.2f s" % (c["write"] - d.started)
        d.expect(c["drained"] is not None, at + ": the queue never drained")
        wait = c["drained"] - c["write"]
        least = 0.5 * line_time(c["queued"][0], rate)
        d.expect(wait >= least, at + ": %d bytes queued, the wait took %.3f s, under %.3f s"
                 % (c["queued"][0], wait, least))


def last_progress(d):
    """Host time of the last sign of progress in the trace: bytes accepted, a
    queue drained, or a queue sample below the one before."""
    progress = None
    previous = None
    for t, event, value in trace_events(d):
        if event in ("write", "drained") and value:
            progress = t
        if event == "queue":
            if previous is not None and value < previous:
                progress = t
            previous = value
        elif event == "write":
            previous = None
    return progress


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    bench = Bench(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                  sys.argv[3] if len(sys.argv) > 3 else "")
    return bench.run()


if __name__ == "__main__":
    sys.exit(main())
