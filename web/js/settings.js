// What the page keeps between visits: the port and the rate, as the desktop
// keeps them in its settings.
const PREFIX = 'kestrelwing.';

export function readSetting(key) {
  try {
    return globalThis.localStorage?.getItem(PREFIX + key) ?? '';
  } catch {
    return '';  // storage turned off: nothing is remembered
  }
}

export function writeSetting(key, value) {
  try {
    globalThis.localStorage?.setItem(PREFIX + key, value);
  } catch {
    // storage turned off or full: the page works without it
  }
}
