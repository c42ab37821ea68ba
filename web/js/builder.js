// The image builder in WebAssembly: the same code as the desktop's, with the
// user's bytes handed over in memory.
import { stringIn, wasm as m } from './rules.js';

function copyIn(bytes) {
  const ptr = m._malloc(Math.max(bytes.length, 1));
  m.HEAPU8.set(bytes, ptr);
  return ptr;
}

function list(count, item) {
  return Array.from({ length: count }, (_, i) => item(i));
}

/**
 * Builds the ROM image the desktop builds from the same files.
 * @param {Uint8Array} binary the cartridge binary or ready .rom image
 * @param {string} binaryName its file name; the ending picks the route
 * @param {Uint8Array|null} config the .cfg file, or null for none
 * @param {string} [configName] the .cfg file's name, shown in remarks on it
 * @param {{refuseEmpty?: boolean}} [options] `refuseEmpty`: an image of no
 *   bytes fails with the desktop's message, as a download refuses it; by
 *   default it is handed over, as `kestrelwing-cli build` writes it
 * @returns {Promise<{ok: boolean, image: Uint8Array, messages: string[],
 *   details: string[], notes: string[]}>} `messages` as the desktop shows them,
 *   in order, `details` the line under each, `notes` the command line's remarks
 */
export async function buildImage(binary, binaryName, config, configName = 'config.cfg',
  { refuseEmpty = false } = {}) {
  binary = new Uint8Array(binary);
  config = config == null ? null : new Uint8Array(config);
  const owned = [];
  const hold = (ptr) => (owned.push(ptr), ptr);
  try {
    const binaryPtr = hold(copyIn(binary));
    const namePtr = hold(stringIn(String(binaryName)));
    const configPtr = config ? hold(copyIn(config)) : 0;
    const configNamePtr = config ? hold(stringIn(String(configName))) : 0;
    const ok = m._kw_build(binaryPtr, binary.length, namePtr, configPtr,
      config ? config.length : 0, configNamePtr, refuseEmpty ? 1 : 0) === 1;
    const start = m._kw_image_data();
    const image = ok ? m.HEAPU8.slice(start, start + m._kw_image_length()) : new Uint8Array(0);
    const text = (ptr) => m.UTF8ToString(ptr);
    return {
      ok,
      image,
      messages: list(m._kw_message_count(), (i) => text(m._kw_message_text(i))),
      details: list(m._kw_message_count(), (i) => text(m._kw_message_detail(i))),
      notes: list(m._kw_note_count(), (i) => text(m._kw_note_text(i))),
    };
  } finally {
    owned.forEach((ptr) => m._free(ptr));
  }
}
