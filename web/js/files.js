// Which files the page builds from: the desktop's picker and drop rules for
// files that a browser hands over instead of paths.
import { companionConfigName, isConfigName } from './rules.js';

/**
 * A binary chosen: it keeps or takes its companion .cfg when that is at hand
 * (chosen before, or among `alongside`), and clears any other configuration;
 * a .rom image has no companion and takes none.
 * @returns {{binary: File, config: File|null}}
 */
export function takeBinary(current, binary, alongside = []) {
  const companion = companionConfigName(binary.name);
  if (!companion) return { binary, config: null };
  const config = alongside.find((f) => f.name === companion) ??
    (current.config?.name === companion ? current.config : null);
  return { binary, config };
}

/**
 * Files dropped on the page: a .cfg goes to the configuration, anything else
 * to the binary as a chosen one. Binaries first, so that a dropped .cfg wins
 * over the companion; of several of a kind the last stays.
 */
export function takeDrop(current, files) {
  const configs = files.filter((f) => isConfigName(f.name));
  const binaries = files.filter((f) => !isConfigName(f.name));
  let next = { ...current };
  for (const binary of binaries) next = takeBinary(next, binary, configs);
  for (const config of configs) next = { ...next, config };
  return next;
}
