// Sends an image through Web Serial: 8N1 without flow control, in writes of
// at most the desktop's chunk (1024 bytes), each drained from the port's
// queue before the next, reporting as sent only what drained, and ending on
// cancel, a lost device or a stalled line.
import { CHUNK_BYTES, lineBytes, lineTimeMs, messages, STALL_GRACE_MS, stallLimitMs } from './rules.js';
import { PORT_BUSY, PORT_SLOW } from './status.js';

// After the writes end, how long closing may take before the page lets go.
const CLOSE_BOUND_MS = 2000;
// How long opening may take: a port that never answers is not waited for.
export const OPEN_BOUND_MS = 5000;
// How often the bar follows the line between drains, in ms.
const FOLLOW_EVERY_MS = 100;
const GONE = 'The device went away (it was unplugged or switched off)';
const { cancelled: CANCELLED, writeError: WRITE_ERROR } = messages;

// How long a chunk of `bytes` may take to drain from the port's queue: its
// line time and the stall grace.
function drainBoundMs(bytes, baud) {
  return lineTimeMs(bytes, baud) + STALL_GRACE_MS;
}

export const portOptions = (baudRate) => ({
  baudRate, dataBits: 8, parity: 'none', stopBits: 1, flowControl: 'none',
});

function delay(ms, clock) {
  let timer;
  const promise = new Promise((resolve) => { timer = clock.setTimeout(resolve, Math.max(ms, 0)); });
  return { promise, cancel: () => clock.clearTimeout(timer) };
}

// Settles with {kind, value} of the first of `waits` to settle.
function first(waits) {
  return Promise.race(Object.entries(waits).map(([kind, p]) =>
    p.then((value) => ({ kind, value }), (error) => ({ kind, error }))));
}

function errorText(error) {
  if (!error) return '';
  return error.name && error.name !== 'Error' ? `${error.name}: ${error.message}` : String(error.message ?? error);
}

// Between drains the bar follows the line's own time from `started`: never
// past what the line can have carried, nor past the chunk; the drain confirms.
function followLine(sent, chunkBytes, baud, started, report, clock) {
  let timer;
  const tick = () => {
    report(sent + Math.min(chunkBytes, lineBytes(clock.now() - started, baud)));
    timer = clock.setTimeout(tick, FOLLOW_EVERY_MS);
  };
  timer = clock.setTimeout(tick, FOLLOW_EVERY_MS);
  return () => clock.clearTimeout(timer);
}

const defaultClock = {
  now: () => performance.now(),
  setTimeout: (f, ms) => setTimeout(f, ms),
  clearTimeout: (t) => clearTimeout(t),
};

/**
 * Sends `image` to `port`. Resolves once the writes have ended, with
 * {outcome: 'sent'|'cancelled'|'failed', sent, ms, message, detail, closed},
 * `closed` settling once the port is let go (within CLOSE_BOUND_MS).
 * onProgress(onLine, total) follows the line, never ahead of it: estimated
 * from the line's time since each chunk was queued, confirmed as it drains.
 */
export async function sendImage(port, image, { baudRate, signal, onProgress = () => {}, clock = defaultClock }) {
  const total = image.length;
  const listeners = [];
  const listen = (target, type, handler) => {
    if (!target?.addEventListener) return;
    target.addEventListener(type, handler);
    listeners.push(() => target.removeEventListener(type, handler));
  };
  let markLost;
  const lost = new Promise((resolve) => { markLost = resolve; });
  const onDisconnect = (event) => { if (event.target === port) markLost(); };
  listen(port, 'disconnect', onDisconnect);
  listen(globalThis.navigator?.serial, 'disconnect', onDisconnect);
  let markCancelled;
  const cancelled = new Promise((resolve) => { markCancelled = resolve; });
  if (signal?.aborted) markCancelled();
  listen(signal, 'abort', () => markCancelled());

  let writer = null;
  let opened = false;
  let sent = 0;
  const started = clock.now();
  const end = (outcome, message = '', detail = '') => {
    const ms = clock.now() - started;
    const closed = letGo(outcome !== 'sent');
    return { outcome, sent, ms, message, detail, closed };
  };

  // The writer's lock goes before the port closes, so that another page or
  // program can open it; after a failure or cancel the queued bytes are
  // dropped first, so that the close does not wait for a stalled line.
  async function letGo(discard) {
    listeners.forEach((remove) => remove());
    const bounded = (p) => first({ done: p, late: delay(CLOSE_BOUND_MS, clock).promise });
    if (writer) {
      if (discard) await bounded(writer.abort(new DOMException('Download ended', 'AbortError')));
      writer.releaseLock();
    }
    if (opened) await bounded(port.close());
  }

  const opening = port.open(portOptions(baudRate));
  const slow = delay(OPEN_BOUND_MS, clock);
  const open = await first({ done: opening, cancel: cancelled, slow: slow.promise });
  slow.cancel();
  if (open.kind === 'slow') {
    // Should it open after all, it is let go at once.
    opening.then(() => port.close()).catch(() => {});
    return end('failed', PORT_SLOW, `It gave no answer in ${OPEN_BOUND_MS / 1000} s`);
  }
  if (open.kind === 'cancel') {
    opening.then(() => port.close()).catch(() => {});
    return end('cancelled', CANCELLED);
  }
  if (open.error) {
    return end('failed', PORT_BUSY, `${errorText(open.error)}; another program or tab may be using it`);
  }
  opened = true;

  let lineStart;
  onProgress(0, total);
  while (sent < total) {
    const chunk = image.subarray(sent, Math.min(sent + CHUNK_BYTES, total));
    // Each chunk has its own writer: closing it is the only way a page can
    // wait for the port's queue to drain. A port that gives no stream lost
    // its device.
    if (!port.writable) return end('failed', WRITE_ERROR, GONE);
    writer = port.writable.getWriter();
    const stall = delay(stallLimitMs(chunk.length, baudRate), clock);
    const wrote = await first({ done: writer.write(chunk), cancel: cancelled, lost, stall: stall.promise });
    stall.cancel();
    if (wrote.kind === 'cancel') return end('cancelled', CANCELLED);
    if (wrote.kind === 'lost') return end('failed', WRITE_ERROR, GONE);
    if (wrote.kind === 'stall') {
      const seconds = (stallLimitMs(chunk.length, baudRate) / 1000).toFixed(1);
      return end('failed', WRITE_ERROR, `The device took no data for ${seconds} s after ${sent} of ${total} bytes`);
    }
    if (wrote.error) {
      const gone = wrote.error.name === 'NetworkError';
      return end('failed', WRITE_ERROR, gone ? GONE
        : `The port refused a write after ${sent} of ${total} bytes (${errorText(wrote.error)})`);
    }
    // The bytes cannot go out before the browser has queued them: the bar
    // and the pace count from the write's end, or they run ahead of the line.
    const queued = clock.now();
    lineStart ??= queued;
    const stopFollowing = followLine(sent, chunk.length, baudRate, queued, (onLine) => onProgress(onLine, total), clock);
    // A write resolves once its bytes are queued; the writer's close, once
    // the queue has drained onto the line. Only then do they count as sent,
    // and the last chunk too goes out before the port is closed (a close
    // throws away what is still queued).
    const bound = drainBoundMs(chunk.length, baudRate);
    const late = delay(bound, clock);
    const drained = await first({ done: writer.close(), cancel: cancelled, lost, stall: late.promise });
    late.cancel();
    if (drained.kind !== 'done' || drained.error) stopFollowing();
    if (drained.kind === 'cancel') return end('cancelled', CANCELLED);
    if (drained.kind === 'lost') return end('failed', WRITE_ERROR, GONE);
    if (drained.kind === 'stall') {
      return end('failed', WRITE_ERROR, `The line stopped after ${sent} of ${total} bytes: ` +
        `the next ${chunk.length} did not go out in ${(bound / 1000).toFixed(1)} s`);
    }
    if (drained.error) {
      const gone = drained.error.name === 'NetworkError';
      return end('failed', WRITE_ERROR, gone ? GONE
        : `The port failed to send bytes ${sent + 1} to ${sent + chunk.length} of ${total} (${errorText(drained.error)})`);
    }
    writer.releaseLock();
    writer = null;
    sent += chunk.length;
    // A driver that reports its queue empty too early (some adapters) is
    // still held to the line's own time.
    const floor = delay(lineStart + lineTimeMs(sent, baudRate) - clock.now(), clock);
    const paced = await first({ done: floor.promise, cancel: cancelled, lost });
    floor.cancel();
    stopFollowing();
    if (paced.kind === 'cancel') return end('cancelled', CANCELLED);
    if (paced.kind === 'lost') return end('failed', WRITE_ERROR, GONE);
    onProgress(sent, total);
  }
  return end('sent');
}
