// The texts the page shows: the desktop's messages and status lines, and what
// to do about each message.

export const NO_PORT = 'You must select a comm port to use!';
export const NO_BINARY = 'You must specify a binary to download!';
export const BAD_BAUD = 'Invalid baud rate!';
export const READ_ERROR = 'Error reading ROM!';
export const EMPTY_IMAGE = 'The ROM image is empty!';
export const WRITE_ERROR = 'Error writing to comm port!';
export const CANCELLED = 'Download cancelled!';

const KIB = 1024;

// What to do, by message; build messages that carry numbers match by start.
const REMEDIES = [
  [NO_PORT, 'Press "Choose port" and pick the cartridge\'s adapter.'],
  [NO_BINARY, 'Choose a .bin, .itv or .rom file.'],
  [BAD_BAUD, 'Choose a baud rate.'],
  ['Bad File size!', 'Choose its .cfg file, or check that it is the right file.'],
  ['The ROM image would be', 'Correct the configuration file.'],
  ['The segment', 'Move the segments apart in the configuration file.'],
  [EMPTY_IMAGE, 'Check the configuration file\'s [mapping] section.'],
  [WRITE_ERROR, 'Check the cable, the adapter and the cartridge\'s rate, then download again.'],
  [CANCELLED, 'Download again.'],
];

export function remedyFor(message) {
  const found = REMEDIES.find(([start]) => message.startsWith(start));
  return found ? found[1] : '';
}

// "m:ss left"; "--:-- left" before there is a rate. `rate` in bytes/s.
export function timeLeftText(remaining, rate) {
  if (!(rate > 0)) return '--:-- left';
  const total = Math.floor(remaining / rate + 0.5);
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')} left`;
}

// "42%  50.0/120.0 KiB  5.6 KiB/s  0:13 left", as the desktop's status row.
export function progressText(percent, sent, total, rate) {
  const remaining = Math.max(total - sent, 0);
  return `${String(percent).padStart(3)}%  ${(sent / KIB).toFixed(1)}/${(total / KIB).toFixed(1)} KiB  ` +
    `${(rate / KIB).toFixed(1)} KiB/s  ${timeLeftText(remaining, rate)}`;
}

export function sentText(bytes, port, seconds) {
  return `Sent ${bytes} bytes to ${port} in ${seconds.toFixed(1)} s`;
}

export function cancelledText(sent, total) {
  return `Download cancelled after ${sent} of ${total} bytes`;
}

// One line: the first message, why, and what to do.
export function failedText(message, detail) {
  const parts = [message ? `Download failed: ${message}` : 'Download failed'];
  if (detail) parts.push(/[.!?]$/.test(detail) ? detail : `${detail}.`);
  const remedy = remedyFor(message ?? '');
  if (remedy) parts.push(remedy);
  return parts.join(' ');
}

// Bytes/s over the last 2 s: the port's queue takes the first chunks at once,
// so the rate since the start would overstate the line.
export class RateMeter {
  static WINDOW_MS = 2000;

  start(now) {
    this.samples = [[now, 0]];
  }

  rate(sent, now) {
    this.samples.push([now, sent]);
    while (this.samples.length > 2 && now - this.samples[1][0] > RateMeter.WINDOW_MS) {
      this.samples.shift();
    }
    const [since, bytes] = this.samples[0];
    const seconds = (now - since) / 1000;
    return seconds > 0 ? (sent - bytes) / seconds : 0;
  }
}
