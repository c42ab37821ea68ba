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

// Inspect's page flags, as its JSON gives a page's `flags`.
const FLAG_MAPPED = 1;
const FLAG_ATTRIBUTE = 2;
const FLAG_BANK_SWITCH = 8;

/**
 * The image as `kestrelwing-cli inspect` reads it, from the same parse.
 * @param {Uint8Array} image
 * @returns {{wellFormed: boolean, lines: string[], segments: string[],
 *   blocks: {segment: number, mapped: boolean, attribute: boolean, bankSwitch: boolean}[],
 *   blocksPerPage: number}} `lines` inspect's text but the page tables;
 *   `segments` each record's words ("$5000 - $5FFF"); `blocks` what each
 *   256-word block holds: the 0-based record whose data fills it (-1 for
 *   none) and the page flags that reach it
 */
export function inspectImage(image) {
  const ptr = copyIn(image);
  try {
    const wellFormed = m._kw_inspect(ptr, image.length) === 1;
    const text = (p) => m.UTF8ToString(p);
    return {
      wellFormed,
      lines: text(m._kw_inspect_text()).split('\n').filter((line) => line !== ''),
      segments: list(m._kw_inspect_record_count(), (i) => text(m._kw_inspect_record_range(i))),
      blocks: list(m._kw_map_block_count(), (b) => {
        const flags = m._kw_map_block_flags(b);
        return {
          segment: m._kw_map_block_segment(b),
          mapped: (flags & FLAG_MAPPED) !== 0,
          attribute: (flags & FLAG_ATTRIBUTE) !== 0,
          bankSwitch: (flags & FLAG_BANK_SWITCH) !== 0,
        };
      }),
      blocksPerPage: m._kw_map_blocks_per_page(),
    };
  } finally {
    m._free(ptr);
  }
}

// The words of blocks `first` to `last`, as inspect writes a record's: "$5000 - $5FFF".
export const blockRangeText = (first, last) => m.UTF8ToString(m._kw_map_range_text(first, last));
