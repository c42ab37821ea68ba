// The chosen files, read afresh on every Download and Save as the desktop
// reads its paths: through the file's handle where the browser gave one
// (then edits on disk are picked up), else from the File as chosen, which
// the browser refuses to read once the file on disk changed or went away.

// File -> FileSystemFileHandle, for files that came with one.
const handles = new WeakMap();

export function keepHandle(file, handle) {
  if (file && handle?.kind === 'file') handles.set(file, handle);
}

// A file that cannot be read now: its name, and what to do.
export class StaleFileError extends Error {
  constructor(name, cause) {
    super(`${name} changed on disk since it was chosen: choose it again`, { cause });
    this.name = 'StaleFileError';
  }
}

/** The bytes of `file` as they are on disk now. */
export async function readFresh(file) {
  try {
    const handle = handles.get(file);
    const current = handle ? await handle.getFile() : file;
    return new Uint8Array(await current.arrayBuffer());
  } catch (error) {
    // NotReadableError: changed since chosen; NotFoundError: gone.
    throw new StaleFileError(file.name, error);
  }
}
