// A stand-in for navigator.serial, installed before the page's own scripts.
// Two USB adapters can be granted; each port takes bytes at its line rate
// (10 bits a byte) into a 4 KB output queue, as an adapter's driver does, and
// can be told to stop taking them or to go away after some byte. Everything
// it sees is logged for the tests in window.__serialFake.
(() => {
  const QUEUE_BYTES = 4096;
  const TICK_MS = 4;
  const GRANTED_KEY = '__fakeSerialGranted';
  const now = () => performance.now();

  class FakePort extends EventTarget {
    constructor(id, info) {
      super();
      this.id = id;
      this.info = info;
      this.behaviour = {};  // stallAfter, disconnectAfter, rejectWriteAfter: byte counts
      this.reset();
    }

    reset() {
      this.log = [];        // {what, t, ...}
      this.writes = [];     // {size, t}
      this.received = [];   // the bytes that crossed the line, in order
      this.arrivals = [];   // [t, bytes received so far]
      this.queue = [];
      this.pending = null;
      this.lost = false;
      this.isOpen = false;
      this.writable = null;
    }

    getInfo() { return { ...this.info }; }

    async open(options) {
      if (this.isOpen) throw new DOMException('The port is already open.', 'InvalidStateError');
      if (this.lost) throw new DOMException('Failed to open serial port.', 'NetworkError');
      this.log.push({ what: 'open', t: now(), options: { ...options } });
      this.options = { ...options };
      this.isOpen = true;
      this.aborted = false;
      this.lastTick = now();
      this.credit = 0;
      const port = this;
      this.writable = new WritableStream({
        // As the browser's own port does, an abort also ends a write in flight.
        start: (controller) => controller.signal?.addEventListener(
          'abort', () => port.abort(controller.signal.reason)),
        write: (chunk) => port.write(chunk),
        abort: (reason) => port.abort(reason),
        close: () => port.drained(),
      }, { highWaterMark: 1 });
      this.timer = setInterval(() => this.pump(), TICK_MS);
    }

    async close() {
      if (!this.isOpen) throw new DOMException('The port is already closed.', 'InvalidStateError');
      if (this.writable.locked) {
        this.log.push({ what: 'close refused: writer locked', t: now() });
        throw new DOMException('Cannot close a port while its stream is locked.', 'InvalidStateError');
      }
      this.log.push({ what: 'close', t: now() });
      await this.writable.close().catch(() => {});
      clearInterval(this.timer);
      this.isOpen = false;
      this.log.push({ what: 'closed', t: now() });
    }

    write(chunk) {
      const bytes = Array.from(chunk);
      this.writes.push({ size: bytes.length, t: now() });
      const b = this.behaviour;
      if (this.lost) return Promise.reject(new DOMException('The device has been lost.', 'NetworkError'));
      if (b.rejectWriteAfter !== undefined && this.accepted() >= b.rejectWriteAfter) {
        return Promise.reject(new DOMException('A write error occurred.', 'UnknownError'));
      }
      return new Promise((resolve, reject) => {
        this.pending = { bytes, resolve, reject };
        this.pump();
      });
    }

    accepted() { return this.received.length + this.queue.length; }

    abort(reason) {
      if (this.aborted) return;  // both the signal and the sink's abort() come
      this.aborted = true;
      this.log.push({ what: 'abort', t: now(), dropped: this.queue.length });
      this.queue = [];
      if (this.pending) this.pending.reject(reason);
      this.pending = null;
    }

    drained() {
      return new Promise((resolve) => {
        const check = () => (this.queue.length === 0 || this.lost ? resolve() : setTimeout(check, TICK_MS));
        check();
      });
    }

    pump() {
      const t = now();
      const b = this.behaviour;
      const perMs = (this.options?.baudRate ?? 9600) / 10 / 1000;
      this.credit = Math.min(this.credit + (t - this.lastTick) * perMs, QUEUE_BYTES);
      this.lastTick = t;
      let moved = 0;
      while (this.queue.length && this.credit >= 1 && !this.lost) {
        if (b.stallAfter !== undefined && this.received.length >= b.stallAfter) { this.credit = 0; break; }
        if (b.disconnectAfter !== undefined && this.received.length >= b.disconnectAfter) {
          this.goAway();
          break;
        }
        this.received.push(this.queue.shift());
        this.credit -= 1;
        moved += 1;
      }
      if (moved) this.arrivals.push([t, this.received.length]);
      if (this.queue.length === 0 && !this.pending) this.credit = Math.min(this.credit, 1);
      if (this.pending && !this.lost && this.queue.length + this.pending.bytes.length <= QUEUE_BYTES) {
        const { bytes, resolve } = this.pending;
        this.pending = null;
        this.queue.push(...bytes);
        resolve();
      }
    }

    goAway() {
      this.lost = true;
      this.log.push({ what: 'disconnect', t: now() });
      this.queue = [];
      if (this.pending) this.pending.reject(new DOMException('The device has been lost.', 'NetworkError'));
      this.pending = null;
      this.dispatchEvent(new Event('disconnect', { bubbles: true }));
    }
  }

  const ports = [
    new FakePort(0, { usbVendorId: 0x0403, usbProductId: 0x6001 }),
    new FakePort(1, { usbVendorId: 0x0403, usbProductId: 0x6001 }),
  ];
  const grantedIds = () => JSON.parse(sessionStorage.getItem(GRANTED_KEY) ?? '[]');
  const serial = new EventTarget();
  serial.getPorts = async () => grantedIds().map((id) => ports[id]);
  serial.requestPort = async () => {
    const fake = window.__serialFake;
    const id = fake.nextChoice ?? ports.findIndex((p) => !grantedIds().includes(p.id));
    if (id < 0 || id === undefined) throw new DOMException('No port selected by the user.', 'NotFoundError');
    fake.nextChoice = undefined;
    const ids = grantedIds();
    if (!ids.includes(id)) sessionStorage.setItem(GRANTED_KEY, JSON.stringify([...ids, id]));
    return ports[id];
  };

  Object.defineProperty(Navigator.prototype, 'serial', { get: () => serial, configurable: true });
  window.__serialFake = {
    ports,
    nextChoice: undefined,
    grant(ids) { sessionStorage.setItem(GRANTED_KEY, JSON.stringify(ids)); },
  };
})();
