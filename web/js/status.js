// What the page says when something fails (a download, a save, the list of
// ports): its own words around the desktop's messages, and what to do about
// each message. A sent or cancelled download is worded by the core (rules.js).
import { messages } from './rules.js';

// A port that would not open: held by another program or tab, as a rule.
export const PORT_BUSY = 'The port could not be opened.';
export const PORT_SLOW = 'The port did not open.';

// What to do, by message; build messages that carry numbers match by start.
const REMEDIES = [
  [PORT_BUSY, 'Close the program or tab that uses it, or unplug the adapter and plug it in again, then download again.'],
  [PORT_SLOW, 'Unplug the adapter and plug it in again, then download again.'],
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

// A build's failure with the files that caused it: a ready .rom image, a
// chosen configuration or the binary alone each have their own remedy.
export function buildRemedy(message, { romImage, configName }) {
  if (romImage) {
    return 'Choose a .rom image that a build wrote whole, or build it again from its binary and .cfg file.';
  }
  if (configName) return `Correct ${configName} as the builder's notes say, or choose the right .cfg file.`;
  return remedyFor(message);
}

function remedyFor(message) {
  const found = REMEDIES.find(([start]) => message.startsWith(start));
  return found ? found[1] : '';
}

// The granted ports could not be listed; `cause` as the browser gave it.
export function portListFailedText(cause) {
  return `The list of ports could not be read. ${sentence(cause)} Reload the page to read it again.`;
}

const sentence = (text) => (/[.!?]$/.test(text) ? text : `${text}.`);

// One line: what failed (`action`: Download or Save), the first message,
// why, and what to do (`remedy`, or the message's own).
export function failedText(message, detail, { action = 'Download', remedy } = {}) {
  const parts = [message ? `${action} failed: ${message}` : `${action} failed`];
  if (detail) parts.push(sentence(detail));
  remedy ??= remedyFor(message ?? '');
  if (remedy) parts.push(remedy);
  return parts.join(' ');
}
