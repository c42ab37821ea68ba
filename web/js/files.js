// Which files the page builds from: the desktop's picker and drop rules for
// files that a browser hands over instead of paths.

// The last four characters, upper-cased: the ending that picks the route.
export function upperExtension(name) {
  return (name.length > 4 ? name.slice(-4) : name).toUpperCase();
}

export function isConfigName(name) {
  return name.length >= 4 && name.slice(-4).toLowerCase() === '.cfg';
}

// The configuration that goes with a binary: its last extension replaced by
// "cfg" ("old.rev.bin" -> "old.rev.cfg").
export function companionConfigName(name) {
  const dot = name.lastIndexOf('.');
  return (dot < 0 ? name : name.slice(0, dot + 1)) + 'cfg';
}

/**
 * A binary chosen: a .rom image takes no configuration; any other binary keeps
 * or takes its companion .cfg when that is at hand (chosen before, or among
 * `alongside`), and clears any other configuration.
 * @returns {{binary: File, config: File|null}}
 */
export function takeBinary(current, binary, alongside = []) {
  if (upperExtension(binary.name) === '.ROM') return { binary, config: null };
  const companion = companionConfigName(binary.name);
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
