// The image's summary before it is sent: inspect's lines, the builder's
// notes and the memory map, all from the same parse as `kestrelwing-cli
// inspect`. Shown only for an image that built; anything else hides it, so
// that no summary outlives its image.
import { inspectImage } from './builder.js';
import { drawMemoryMap } from './memory_map.js';

const $ = (id) => document.getElementById(id);

function fillList(list, lines) {
  list.replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
}

/**
 * Shows the summary of a build that buildImage gave, or hides it.
 * @param {{ok: boolean, image: Uint8Array, notes: string[]}|null} build
 */
export function showSummary(build) {
  const section = $('summary');
  if (!build?.ok) {
    section.hidden = true;
    return;
  }
  const inspected = inspectImage(build.image);
  fillList($('summary-lines'), inspected.lines);
  fillList($('summary-notes'), build.notes);
  $('summary-notes-title').hidden = build.notes.length === 0;
  drawMemoryMap({ grid: $('map-grid'), legend: $('map-legend'), table: $('map-table') }, inspected);
  section.hidden = false;
}
