"""The pieces of the virtual-machine bench: the test guest under QEMU, its QMP
channel and the simulated cartridges on the host. Every wait is bounded; a
guest that does not answer in time raises Hung."""

import ctypes
import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time


class Hung(Exception):
    """The guest or QEMU did not answer within its time."""


def end_process(proc, grace=3.0):
    """Ends a child by its process id: SIGTERM, then SIGKILL after `grace` s."""
    if proc.poll() is not None:
        return
    os.kill(proc.pid, signal.SIGTERM)
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        os.kill(proc.pid, signal.SIGKILL)
        proc.wait(5)


def _die_with_parent():
    """In the child: SIGKILL when the bench itself dies, so no QEMU outlives it."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Sim:
    """One kestrelwing-sim on the host; its pseudo-terminal is `pty`."""

    def __init__(self, program, workdir, name, args):
        self.out_path = os.path.join(workdir, name + ".sim.out")
        self.err_path = os.path.join(workdir, name + ".sim.err")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen([program, "--json", *args], stdout=out, stderr=err,
                                         preexec_fn=_die_with_parent)
        self.pty = ""
        end = time.monotonic() + 10
        while time.monotonic() < end:
            first = self._lines()[:1]
            if first and first[0].startswith("/dev/"):
                self.pty = first[0]
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("kestrelwing-sim printed no pseudo-terminal: " + self.stderr())

    def _lines(self):
        with open(self.out_path, "r", errors="replace") as f:
            text = f.read()
        # Only whole lines: the simulator may be writing the last one.
        return text.split("\n")[:-1]

    def verdicts(self):
        return [json.loads(line) for line in self._lines()[1:] if line.startswith("{")]

    def wait_verdicts(self, count, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = self.verdicts()
            if len(found) >= count:
                return found
            if self.proc.poll() is not None:
                return self.verdicts()
            time.sleep(0.05)
        return self.verdicts()

    def stderr(self):
        with open(self.err_path, "r", errors="replace") as f:
            return f.read().strip()

    def stop(self):
        end_process(self.proc)


class Guest:
    """QEMU with the test kernel and initramfs. The console (ttyS0) takes one
    shell command a line; the 16550 under test is ttyS1 on chardev `line`; the
    USB host controller `xhci` takes FTDI adapters plugged through QMP."""

    READY = "@@ ready"

    def __init__(self, build_dir, log_path):
        self.qmp_dir = tempfile.mkdtemp(prefix="kw-vm-")
        self.qmp_path = os.path.join(self.qmp_dir, "qmp.sock")
        self.log = open(log_path, "ab")
        self.console = b""
        self.stamps = []  # (host time, offset in console) of each line end
        self.lock = threading.Condition()
        self.events = []
        command = [
            "qemu-system-x86_64", "-nographic", "-nodefaults", "-no-reboot",
            "-smp", "1", "-m", "256",
            "-kernel", os.path.join(build_dir, "vmlinuz"),
            "-initrd", os.path.join(build_dir, "initramfs.cpio"),
            "-append", "console=ttyS0 8250.nr_uarts=6 quiet panic=-1",
            "-chardev", "stdio,id=con,signal=off", "-serial", "chardev:con",
            "-chardev", "null,id=line", "-serial", "chardev:line",
            "-device", "qemu-xhci,id=xhci",
            "-qmp", "unix:" + self.qmp_path + ",server=on,wait=off",
        ]
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.log, preexec_fn=_die_with_parent)
        self.reader = threading.Thread(target=self._read_console, daemon=True)
        self.reader.start()
        self.qmp_sock = None
        self.qmp_buf = b""

    def _read_console(self):
        fd = self.proc.stdout.fileno()
        while True:
            try:
                data = os.read(fd, 4096)
            except OSError:
                data = b""
            now = time.monotonic()
            with self.lock:
                if not data:
                    self.lock.notify_all()
                    return
                self.log.write(data)
                self.log.flush()
                start = len(self.console)
                self.console += data
                for i, byte in enumerate(data):
                    if byte == 0x0A:
                        self.stamps.append((now, start + i))
                self.lock.notify_all()

    def _wait_console(self, pattern, since, timeout):
        """Waits for `pattern` (bytes regex) in the console after offset
        `since`; returns the match or raises Hung."""
        end = time.monotonic() + timeout
        regex = re.compile(pattern, re.M)
        with self.lock:
            while True:
                match = regex.search(self.console, since)
                if match:
                    return match
                left = end - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise Hung("no %r from the guest within %.0f s" % (pattern, timeout))
                self.lock.wait(min(left, 0.5))

    def boot(self, timeout):
        self._wait_console(re.escape(self.READY.encode()), 0, timeout)
        self.qmp_sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.qmp_sock.settimeout(10)
        self.qmp_sock.connect(self.qmp_path)
        self._qmp_read()  # the greeting
        self.qmp("qmp_capabilities")

    def start(self, line):
        """Sends one shell line without waiting; returns the console offset
        for finish() and wait_line()."""
        with self.lock:
            since = len(self.console)
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()
        return since

    def finish(self, since, timeout):
        """Waits for the line started at `since`; returns (status, [(host
        time, text)] of its output lines)."""
        match = self._wait_console(rb"^@@ (\d+)\r?\n", since, timeout)
        with self.lock:
            lines = []
            begin = since
            for stamp, offset in self.stamps:
                if offset < since:
                    continue
                if offset >= match.start():
                    break
                text = self.console[begin:offset].decode(errors="replace").rstrip("\r")
                lines.append((stamp, text))
                begin = offset + 1
        return int(match.group(1)), lines

    def run(self, line, timeout):
        return self.finish(self.start(line), timeout)

    def wait_line(self, pattern, since, timeout):
        """Host time of the end of the first console line matching `pattern`."""
        match = self._wait_console(pattern, since, timeout)
        with self.lock:
            for stamp, offset in self.stamps:
                if offset >= match.end():
                    return stamp
        return time.monotonic()

    def _qmp_read(self):
        while b"\n" not in self.qmp_buf:
            try:
                data = self.qmp_sock.recv(65536)
            except socket.timeout:
                raise Hung("QMP did not answer in time")
            if not data:
                raise Hung("QMP closed")
            self.qmp_buf += data
        line, self.qmp_buf = self.qmp_buf.split(b"\n", 1)
        return json.loads(line)

    def qmp(self, command, **arguments):
        message = {"execute": command}
        if arguments:
            message["arguments"] = arguments
        self.qmp_sock.sendall(json.dumps(message).encode() + b"\n")
        while True:
            reply = self._qmp_read()
            if "event" in reply:
                self.events.append(reply)
                continue
            if "error" in reply:
                raise RuntimeError("%s: %s" % (command, reply["error"].get("desc")))
            return reply.get("return")

    def wait_event(self, name, timeout):
        end = time.monotonic() + timeout
        while True:
            for i, event in enumerate(self.events):
                if event["event"] == name:
                    return self.events.pop(i)
            left = end - time.monotonic()
            if left <= 0:
                raise Hung("no QMP event %s within %.0f s" % (name, timeout))
            self.qmp_sock.settimeout(left)
            try:
                reply = self._qmp_read()
            finally:
                self.qmp_sock.settimeout(10)
            self.events.append(reply)

    def attach_line(self, pty):
        """Points the 16550's chardev at the pseudo-terminal `pty`."""
        self.qmp("chardev-change", id="line",
                 backend={"type": "serial", "data": {"device": pty}})

    def release_line(self):
        self.qmp("chardev-change", id="line", backend={"type": "null", "data": {}})

    def stop(self):
        if self.qmp_sock:
            self.qmp_sock.close()
        end_process(self.proc)
        self.reader.join(5)
        self.log.close()
        try:
            os.unlink(self.qmp_path)
        except OSError:
            pass
        os.rmdir(self.qmp_dir)
