// The page's status line: how a download ended, in the page's words around
// the desktop's messages, and what to do about each message.
import { messages } from './rules.js';

// What to do, by message; build messages that carry numbers match by start.
const REMEDIES = [
  [messages.noPort, 'Press "Choose port" and pick the cartridge\'s adapter.'],
  [messages.noBinary, 'Choose a .bin, .itv or .rom file.'],
  [messages.badBaud, 'Choose a baud rate.'],
  ['Bad File size!', 'Choose its .cfg file, or check that it is the right file.'],
  ['The ROM image would be', 'Correct the configuration file.'],
  ['The segment', 'Move the segments apart in the configuration file.'],
  [messages.emptyImage, 'Check the configuration file\'s [mapping] section.'],
  [messages.writeError, 'Check the cable, the adapter and the cartridge\'s rate, then download again.'],
  [messages.cancelled, 'Download again.'],
];

function remedyFor(message) {
  const found = REMEDIES.find(([start]) => message.startsWith(start));
  return found ? found[1] : '';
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
