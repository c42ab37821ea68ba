// A stand-in for navigator.serial, installed before the page's own scripts.
// Two USB adapters can be granted. Each port behaves as a real adapter does in
// Chromium: the browser hands a write's bytes to the OS a moment after the
// sink takes them, and the write resolves once they are in the 4 KB output
// queue, not once they are on the line; a writer's close resolves once the
// queue has drained, and the port then hands out a new writable; aborting the
// writable, or closing the port, throws the queue away. The line runs 0.5 %
// slower than its rate (10 bits a byte), as an adapter's clock may. A port can
// be told to stop taking bytes or to go away after some byte, and the list of
// granted ports can be made to fail. Everything it sees is logged for the
// tests in window.__serialFake.
(() => {
  const QUEUE_BYTES = 4096;
  const TICK_MS = 4;
  // From the sink to the OS's queue: the hop to the browser's own process.
  const HANDOFF_MS = 10;
  // The adapter's clock runs this much slower than the chosen rate.
  const LINE_SLOWNESS = 1.005;
  const GRANTED_KEY = '__fakeSerialGranted';
  const now = () => performance.now();

  class FakePort extends EventTarget {
    constructor(id, info) {
      super();
      this.id = id;
      this.info = info;
      // stallAfter, disconnectAfter, rejectWriteAfter: byte counts; openDelay:
      // ms before open() settles; openNever: an open() that never settles.
      this.behaviour = {};
      this.reset();
    }

    reset() {
      this.log = [];        // {what, t, ...}
      this.writes = [];     // {size, t, queued}: t when the sink took it
      this.received = [];   // the bytes that crossed the line, in order
      this.arrivals = [];   // [t, bytes received so far]
      this.queue = [];
      this.pending = null;
      this.lost = false;
      this.isOpen = false;
      this.stream = null;
    }

    getInfo() { return { ...this.info }; }

    async open(options) {
      if (this.behaviour.openNever) return new Promise(() => {});
      if (this.behaviour.openDelay) await new Promise((r) => setTimeout(r, this.behaviour.openDelay));
      if (this.isOpen) throw new DOMException('The port is already open.', 'InvalidStateError');
      if (this.lost) throw new DOMException('Failed to open serial port.', 'NetworkError');
      this.log.push({ what: 'open', t: now(), options: { ...options } });
      this.options = { ...options };
      this.isOpen = true;
      this.lastTick = now();
      this.credit = 0;
      this.timer = setInterval(() => this.pump(), TICK_MS);
    }

    // As the browser's port: the open port's stream, or a new one once the
    // last was closed or aborted.
    get writable() {
      if (!this.isOpen) return null;
      if (!this.stream) this.stream = this.newStream();
      return this.stream;
    }

    newStream() {
      const port = this;
      let stream;
      const ended = () => { if (port.stream === stream) port.stream = null; };
      let aborted = null;
      const abort = (reason) => {
        if (aborted) return;  // both the signal and the sink's abort() come
        aborted = { reason };
        if (port.isOpen) port.discard('abort', reason);
        ended();
      };
      stream = new WritableStream({
        // An abort also ends a write or a drain in flight.
        start: (controller) => controller.signal?.addEventListener(
          'abort', () => abort(controller.signal.reason)),
        write: (chunk) => port.write(chunk),
        abort,
        close: async () => {
          port.log.push({ what: 'drain', t: now(), queued: port.queue.length });
          await port.drained();
          // A drain that an abort cut short fails, as the browser's does.
          if (aborted) throw aborted.reason;
          port.log.push({ what: 'drained', t: now(), received: port.received.length });
          ended();
        },
      }, { highWaterMark: 1 });
      return stream;
    }

    async close() {
      if (!this.isOpen) throw new DOMException('The port is already closed.', 'InvalidStateError');
      if (this.stream?.locked) {
        this.log.push({ what: 'close refused: writer locked', t: now() });
        throw new DOMException('Cannot close a port while its stream is locked.', 'InvalidStateError');
      }
      // The browser aborts the writable, which flushes what is still queued.
      this.discard('close');
      const stream = this.stream;
      clearInterval(this.timer);
      this.stream = null;
      this.isOpen = false;
      await stream?.abort(new DOMException('The port is closing.', 'AbortError'));
      this.log.push({ what: 'closed', t: now() });
    }

    write(chunk) {
      const bytes = Array.from(chunk);
      const entry = { size: bytes.length, t: now() };
      this.writes.push(entry);
      const b = this.behaviour;
      if (this.lost) return Promise.reject(new DOMException('The device has been lost.', 'NetworkError'));
      if (b.rejectWriteAfter !== undefined && this.accepted() >= b.rejectWriteAfter) {
        return Promise.reject(new DOMException('A write error occurred.', 'UnknownError'));
      }
      return new Promise((resolve, reject) => {
        this.pending = { bytes, resolve, reject, entry, at: entry.t + HANDOFF_MS };
      });
    }

    accepted() { return this.received.length + this.queue.length; }

    // Throws the queue away, as the driver's flush does; `dropped` in the log.
    discard(what, reason) {
      this.log.push({ what, t: now(), dropped: this.queue.length });
      this.queue = [];
      if (this.pending) this.pending.reject(reason ?? new DOMException('The port is closing.', 'AbortError'));
      this.pending = null;
    }

    // Settles once the queue is empty; a device that goes away fails it.
    drained() {
      return new Promise((resolve, reject) => {
        const check = () => {
          if (this.lost) reject(new DOMException('The device has been lost.', 'NetworkError'));
          else if (this.queue.length === 0) resolve();
          else setTimeout(check, TICK_MS);
        };
        check();
      });
    }

    pump() {
      const t = now();
      const b = this.behaviour;
      const perMs = (this.options?.baudRate ?? 9600) / 10 / 1000 / LINE_SLOWNESS;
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
      // An idle line saves up nothing: bytes cannot leave before they are queued.
      if (this.queue.length === 0) this.credit = Math.min(this.credit, 1);
      if (this.pending && !this.lost && t >= this.pending.at
          && this.queue.length + this.pending.bytes.length <= QUEUE_BYTES) {
        const { bytes, resolve, entry } = this.pending;
        this.pending = null;
        entry.queued = t;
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
  serial.getPorts = async () => {
    const { listError } = window.__serialFake;
    if (listError) throw new DOMException(listError, 'SecurityError');
    return grantedIds().map((id) => ports[id]);
  };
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
    listError: undefined,  // a message that getPorts rejects with, when set
    grant(ids) { sessionStorage.setItem(GRANTED_KEY, JSON.stringify(ids)); },
  };
})();
