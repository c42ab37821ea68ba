// The desktop's rules for the page, from the same C++ compiled into the
// WebAssembly module: its messages, the refusals before a download, the
// input names, the line timing, the rate meter, the progress text and the
// sent and cancelled lines. The
// module loads once; the scripts that import this one run after it has.
import createBuilder from './kestrelwing-builder.js';

export const wasm = await createBuilder();

const text = (ptr) => wasm.UTF8ToString(ptr);

// `value` as a C string in the module's memory; the caller frees it.
export function stringIn(value) {
  const size = wasm.lengthBytesUTF8(value) + 1;
  const ptr = wasm._malloc(size);
  wasm.stringToUTF8(value, ptr, size);
  return ptr;
}

function withString(value, f) {
  const ptr = stringIn(value);
  try {
    return f(ptr);
  } finally {
    wasm._free(ptr);
  }
}

// The messages the page shows itself, word for word as the desktop's:
// noPort, noBinary, badBaud, emptyImage, writeError, cancelled.
export const messages = Object.freeze(Object.fromEntries(
  Array.from({ length: wasm._kw_text_count() }, (_, i) => [text(wasm._kw_text_name(i)), text(wasm._kw_text(i))])));

// The first refusal of a download, in the desktop's order; '' when none.
export function refusal({ portReady, binaryNamed, rateChosen }) {
  return text(wasm._kw_refusal(portReady ? 1 : 0, binaryNamed ? 1 : 0, rateChosen ? 1 : 0));
}

// The last four characters, upper-cased: the ending that picks the route.
export const upperExtension = (name) => withString(name, (p) => text(wasm._kw_upper_extension(p)));
export const isConfigName = (name) => withString(name, (p) => wasm._kw_is_config_name(p) === 1);

// The most bytes in one write.
export const CHUNK_BYTES = wasm._kw_chunk_bytes();
// Line time in ms of `bytes` at `baud`, 10 bits a byte (start, 8 data, stop).
export const lineTimeMs = (bytes, baud) => wasm._kw_line_time_ms(bytes, baud);
// The most whole bytes the line can carry in `ms` at `baud`.
export const lineBytes = (ms, baud) => wasm._kw_line_bytes(ms, baud);
// No progress for this long ends a download: three chunks' line time and the grace.
export const stallLimitMs = (chunkBytes, baud) => wasm._kw_stall_limit_ms(chunkBytes, baud);
// The slack of every wait on the line, in ms: a device that pauses this long
// is not yet stalled.
export const STALL_GRACE_MS = wasm._kw_stall_grace_ms();

// The download's rate meter (one download at a time): bytes/s over the last
// 2 s. Times in ms, as performance.now() gives them.
export const rateMeter = {
  start: (now) => wasm._kw_rate_start(now),
  rate: (sent, now) => wasm._kw_rate(sent, now),
};

// "42%  50.0/120.0 KiB  5.6 KiB/s  0:13 left", as the desktop's status row.
export const progressText = (sent, total, rate) => text(wasm._kw_progress_text(sent, total, rate));
// "Sent 24641 bytes to USB device 0403:6001 in 4.3 s", as the desktop's status row.
export const sentText = (bytes, port, seconds) =>
  withString(port, (p) => text(wasm._kw_sent_text(bytes, p, seconds)));
// "Download cancelled after 2048 of 8249 bytes".
export const cancelledText = (sent, total) => text(wasm._kw_cancelled_text(sent, total));
