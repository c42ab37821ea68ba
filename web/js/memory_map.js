// The image's memory map as a picture: the cartridge's 64K words as 256
// blocks of 256 words, a row of two 8-block pages per 4K words, each block
// coloured by what the image puts there; a legend, and the same map as a
// table, which screen readers read in place of the picture.
import { blockRangeText } from './builder.js';

// Segments take these colours in turn (classes segment-0 to segment-7).
const SEGMENT_COLOURS = 8;
const PAGES_PER_ROW = 2;

// The block's use in words, for the legend, the table and a pointer's hover.
function useText({ segment, mapped, attribute, bankSwitch }) {
  const parts = [];
  if (segment >= 0) parts.push(`segment ${segment + 1}`);
  if (attribute) parts.push('attribute page');
  if (bankSwitch) parts.push('bank-switch page');
  if (parts.length === 0) parts.push(mapped ? 'mapped, no data' : 'unmapped');
  return parts.join(', ');
}

// A block's fill: by what lies there, data first.
function fillOf({ segment, mapped, attribute, bankSwitch }) {
  if (segment >= 0) return `segment-${segment % SEGMENT_COLOURS}`;
  return attribute ? 'attribute' : bankSwitch ? 'bank-switch' : mapped ? 'mapped' : 'unmapped';
}

// The classes that draw a block: its fill, and a pattern for each page flag.
function useClasses(use) {
  return ['block', fillOf(use), use.attribute && 'attribute-mark', use.bankSwitch && 'bank-switch-mark']
    .filter(Boolean);
}

// "$5000": the first word of block `b`.
const address = (b) => `$${(b * 256).toString(16).toUpperCase().padStart(4, '0')}`;

function element(tag, classes = [], text = '') {
  const e = document.createElement(tag);
  e.classList.add(...classes);
  if (text) e.textContent = text;
  return e;
}

const sameUse = (a, b) => a.segment === b.segment && a.mapped === b.mapped &&
  a.attribute === b.attribute && a.bankSwitch === b.bankSwitch;

// Stretches of blocks of one use, in address order.
function runsOf(blocks) {
  const runs = [];
  blocks.forEach((use, b) => {
    const last = runs[runs.length - 1];
    if (last && sameUse(last.use, use)) last.last = b;
    else runs.push({ first: b, last: b, use });
  });
  return runs;
}

function drawGrid(grid, blocks, blocksPerPage) {
  const perRow = blocksPerPage * PAGES_PER_ROW;
  const rows = [];
  for (let first = 0; first < blocks.length; first += perRow) {
    const row = element('div', ['map-row']);
    row.append(element('span', ['map-label'], address(first)));
    for (let page = first; page < first + perRow; page += blocksPerPage) {
      const cells = element('span', ['map-page']);
      cells.title = `page ${page / blocksPerPage}: ${blockRangeText(page, page + blocksPerPage - 1)}`;
      for (let b = page; b < page + blocksPerPage; b += 1) {
        const cell = element('span', useClasses(blocks[b]));
        cell.title = `${blockRangeText(b, b)}: ${useText(blocks[b])}`;
        cells.append(cell);
      }
      row.append(cells);
    }
    rows.push(row);
  }
  grid.replaceChildren(...rows);
}

// One entry for each segment, then each other use the map shows.
function drawLegend(legend, blocks, segments) {
  const entry = (use, text) => {
    const item = element('li');
    item.append(element('span', useClasses(use)), text);
    return item;
  };
  const none = { segment: -1, mapped: false, attribute: false, bankSwitch: false };
  const items = segments.map((range, i) => entry({ ...none, segment: i }, `Segment ${i + 1}: ${range}`));
  for (const [flag, text] of [['attribute', 'Attribute pages'], ['bankSwitch', 'Bank-switch pages']]) {
    if (blocks.some((use) => use[flag])) items.push(entry({ ...none, [flag]: true }, text));
  }
  const fills = new Set(blocks.map(fillOf));
  if (fills.has('mapped')) items.push(entry({ ...none, mapped: true }, 'Mapped, no data'));
  if (fills.has('unmapped')) items.push(entry(none, 'Unmapped'));
  legend.replaceChildren(...items);
}

function drawTable(body, blocks) {
  body.replaceChildren(...runsOf(blocks).map(({ first, last, use }) => {
    const row = element('tr');
    row.append(element('td', [], blockRangeText(first, last)), element('td', [], useText(use)));
    return row;
  }));
}

/**
 * Draws the map of an image that inspectImage read.
 * @param {{grid: HTMLElement, legend: HTMLElement, table: HTMLElement}} parts
 *   the picture, the legend's list and the table's body
 */
export function drawMemoryMap({ grid, legend, table }, { blocks, segments, blocksPerPage }) {
  drawGrid(grid, blocks, blocksPerPage);
  drawLegend(legend, blocks, segments);
  drawTable(table, blocks);
}
