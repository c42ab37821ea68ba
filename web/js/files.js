// Which files the page builds from: the desktop's picker and drop rules for
// files that a browser hands over instead of paths.
import { isConfigName } from './rules.js';

/**
 * A binary chosen. The desktop fills in a binary's companion .cfg from its
 * folder, and a new binary replaces only such a guess. A browser shows the
 * page no folder, so every configuration here was picked or dropped by the
 * user, and it stays, whatever the binary.
 * @returns {{binary: File, config: File|null}}
 */
export function takeBinary(current, binary) {
  return { ...current, binary };
}

/**
 * Files dropped on the page: a .cfg goes to the configuration, anything else
 * to the binary as a chosen one; of several of a kind the last stays.
 */
export function takeDrop(current, files) {
  const configs = files.filter((f) => isConfigName(f.name));
  const binaries = files.filter((f) => !isConfigName(f.name));
  let next = { ...current };
  for (const binary of binaries) next = takeBinary(next, binary);
  for (const config of configs) next = { ...next, config };
  return next;
}
