// The page: the desktop dialog's fields and rules in a browser's terms.
import { buildImage } from './builder.js';
import { sendImage } from './download.js';
import { takeBinary, takeDrop } from './files.js';
import { keepHandle, readFresh, StaleFileError } from './reading.js';
import { findRemembered, portLabels } from './ports.js';
import {
  cancelledText, messages as texts, progressText, rateMeter, refusal, sentText, upperExtension,
} from './rules.js';
import { readSetting, writeSetting } from './settings.js';
import { buildRemedy, failedText, portListFailedText } from './status.js';
import { watchForUpdates } from './updates.js';
import { showSummary } from './summary.js';

const $ = (id) => document.getElementById(id);
const ui = {
  form: $('loader'), binary: $('binary'), config: $('config'), configClear: $('config-clear'),
  port: $('port'), choose: $('port-choose'), baud: $('baud'), progress: $('progress'),
  status: $('status'), messages: $('messages'), download: $('download'), cancel: $('cancel'),
  save: $('save'), noSerial: $('no-serial'), overlay: $('drop-overlay'),
  updateReload: $('update-reload'),
};
const serial = navigator.serial;
let files = { binary: null, config: null };
let ports = [];
let sending = null;  // the AbortController of the running download
let portFree = Promise.resolve();  // settles once the last download let its port go

// ---- files

function showInInput(input, file) {
  const list = new DataTransfer();
  if (file) list.items.add(file);
  input.files = list.files;
}

function setFiles(next) {
  files = next;
  showInInput(ui.binary, files.binary);
  showInInput(ui.config, files.config);
  clearOutcome();
  updateButtons();
  refreshSummary();
}

ui.binary.addEventListener('change', () => {
  const picked = ui.binary.files[0];
  if (picked) setFiles(takeBinary(files, picked));
  else setFiles({ ...files, binary: null });
});
ui.config.addEventListener('change', () => setFiles({ ...files, config: ui.config.files[0] ?? null }));

// A file chosen again from the same place fires no change event, yet the
// field then holds the new pick, which reads as the file is now: the one
// that "choose it again" asks for.
function takeRepicked() {
  for (const [key, input] of [['binary', ui.binary], ['config', ui.config]]) {
    const shown = input.files[0];
    if (shown && files[key] && shown !== files[key]) files = { ...files, [key]: shown };
  }
}

// Where the browser's file picker gives handles, the fields open it, so that
// the chosen files are re-read through them as they are on disk at each use.
async function pickWithHandle(input) {
  const [handle] = await window.showOpenFilePicker({
    types: [{ description: 'Files', accept: { 'application/octet-stream': input.accept.split(',') } }],
  });
  const file = await handle.getFile();
  keepHandle(file, handle);
  return file;
}
for (const [input, choose] of [
  [ui.binary, (file) => takeBinary(files, file)],
  [ui.config, (file) => ({ ...files, config: file })],
]) {
  input.addEventListener('click', (e) => {
    if (!window.showOpenFilePicker) return;
    e.preventDefault();
    pickWithHandle(input).then((file) => setFiles(choose(file)), (error) => {
      // A closed picker changes nothing.
      if (error?.name !== 'AbortError') failWith(error, 'Choosing the file');
    });
  });
}
ui.configClear.addEventListener('click', () => setFiles({ ...files, config: null }));

let dragDepth = 0;
document.addEventListener('dragenter', (e) => {
  if (sending || !e.dataTransfer?.types.includes('Files')) return;
  dragDepth += 1;
  ui.overlay.hidden = false;
});
document.addEventListener('dragleave', () => {
  dragDepth = Math.max(dragDepth - 1, 0);
  if (dragDepth === 0) ui.overlay.hidden = true;
});
document.addEventListener('dragover', (e) => e.preventDefault());
document.addEventListener('drop', (e) => {
  e.preventDefault();
  dragDepth = 0;
  ui.overlay.hidden = true;
  const dropped = [...(e.dataTransfer?.files ?? [])];
  if (sending || dropped.length === 0) return;
  // Handles are asked for during the drop, while its items can still give them.
  const asked = [...(e.dataTransfer?.items ?? [])].filter((item) => item.kind === 'file')
    .map((item) => item.getAsFileSystemHandle?.().catch(() => null) ?? null);
  setFiles(takeDrop(files, dropped));
  if (asked.length === dropped.length) {
    asked.forEach((promise, i) => promise && promise.then((handle) => keepHandle(dropped[i], handle)));
  }
});

// ---- ports and rate

async function listPorts(wanted = readSetting('port')) {
  if (!serial) return;
  ports = await serial.getPorts();
  const labels = portLabels(ports);
  ui.port.replaceChildren(...labels.map((label, i) => new Option(label, String(i))));
  if (ports.length === 0) ui.port.append(new Option('No port chosen yet', ''));
  const index = findRemembered(ports, wanted);
  ui.port.selectedIndex = index >= 0 ? index : 0;
  updateButtons();
}

// The list as the browser grants it now. A list that cannot be read is told
// under whatever the status says (a download's outcome stays), and the page
// goes on with the ports it had.
function refreshPorts(wanted) {
  return listPorts(wanted).catch((error) => addMessage(portListFailedText(causeOf(error))));
}

function selectedPort() {
  const index = ui.port.value === '' ? -1 : Number(ui.port.value);
  return index >= 0 ? ports[index] : null;
}

ui.port.addEventListener('change', () => {
  writeSetting('port', ui.port.selectedOptions[0]?.textContent ?? '');
  clearOutcome();
});
ui.choose.addEventListener('click', async () => {
  let port;
  try {
    port = await serial.requestPort();
  } catch {
    // the user closed the chooser: nothing changes
  }
  clearOutcome();
  if (!port) return;
  await refreshPorts('');
  const index = ports.indexOf(port);
  if (index >= 0) ui.port.selectedIndex = index;
  writeSetting('port', ui.port.selectedOptions[0]?.textContent ?? '');
});
if (serial) {
  serial.addEventListener('connect', () => refreshPorts(ui.port.selectedOptions[0]?.textContent));
  serial.addEventListener('disconnect', () => {
    if (!sending) refreshPorts(ui.port.selectedOptions[0]?.textContent);
  });
}

ui.baud.addEventListener('change', () => {
  writeSetting('baud', ui.baud.value);
  clearOutcome();
});

// ---- status and messages

// The live status is read out on each change: progress rewrites it at most
// once a second (the bar follows more often); outcomes replace it at once.
const STATUS_EVERY_MS = 1000;
let statusAt = -Infinity;

function setStatus(text, failed = false) {
  ui.status.textContent = text;
  ui.status.classList.toggle('failed', failed);
  statusAt = performance.now();
}

function setProgressStatus(text, now) {
  if (now - statusAt >= STATUS_EVERY_MS) setStatus(text);
}

function showMessages(messages, details = []) {
  ui.messages.replaceChildren(...messages.map((text, i) => {
    const item = document.createElement('li');
    item.textContent = text;
    if (details[i]) {
      const detail = document.createElement('span');
      detail.className = 'detail';
      detail.textContent = details[i];
      item.append(detail);
    }
    return item;
  }));
}

function addMessage(text) {
  const item = document.createElement('li');
  item.textContent = text;
  ui.messages.append(item);
}

function clearOutcome() {
  if (sending) return;
  setStatus('');
  showMessages([]);
  ui.progress.value = 0;
}

// A failure, once: the first message on the status line with its cause and
// remedy, any further messages and the builder's notes in the list below.
function fail(messages, details = [], { action, remedy, notes = [] } = {}) {
  showMessages([...messages.slice(1), ...notes], details.slice(1));
  setStatus(failedText(messages[0], details[0], { action, remedy }), true);
}

// Anything thrown while reading, building, sending or saving, with its cause
// and what to do: nothing is left to reject unseen.
function failWith(error, action) {
  if (error instanceof StaleFileError) return fail([error.message], [], { action });
  return fail(['The page met an error.'], [causeOf(error)], { action, remedy: 'Reload the page, then try again.' });
}

function causeOf(error) {
  return error?.name && error?.message ? `${error.name}: ${error.message}` : String(error);
}

function updateButtons() {
  const busy = sending !== null;
  // As on the desktop, Download stays pressable and says what is missing.
  ui.download.disabled = busy || !serial;
  ui.cancel.disabled = !busy;
  ui.save.disabled = busy;
  // A new version never replaces the page during a download.
  ui.updateReload.disabled = busy;
  for (const control of [ui.binary, ui.config, ui.configClear, ui.port, ui.choose, ui.baud]) {
    control.disabled = busy || (!serial && (control === ui.port || control === ui.choose));
  }
}

// ---- building

// The chosen files as they are on disk now, built as a download builds them.
async function buildFiles({ binary, config }) {
  return buildImage(await readFresh(binary), binary.name,
    config ? await readFresh(config) : null, config?.name, { refuseEmpty: true });
}

// The summary shows the build that started last, once it ends; a build that
// fails or throws hides it.
let summaryRound = 0;
async function withSummary(building) {
  const round = ++summaryRound;
  let result = null;
  try {
    result = await building;
    return result;
  } finally {
    if (round === summaryRound) showSummary(result);
  }
}

// The chosen files' summary; why a build fails is told on Download and Save.
function refreshSummary() {
  withSummary(files.binary ? buildFiles(files) : null).catch(() => {});
}

// The image of the chosen files, or null after showing why not.
async function buildChosen(action = 'Download') {
  takeRepicked();
  const { binary, config } = files;
  const romImage = upperExtension(binary.name) === '.ROM';
  const result = await withSummary(buildFiles(files));
  if (!result.ok) {
    const remedy = buildRemedy(result.messages[0] ?? '', { romImage, configName: romImage ? '' : config?.name });
    fail(result.messages, result.details, { action, remedy, notes: result.notes });
    return null;
  }
  return result.image;
}

ui.save.addEventListener('click', async () => {
  clearOutcome();
  if (!files.binary) return fail([texts.noBinary], [], { action: 'Save' });
  try {
    const image = await buildChosen('Save');
    if (!image) return;
    const stem = files.binary.name.replace(/\.[^.]*$/, '');
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([image], { type: 'application/octet-stream' }));
    link.download = upperExtension(files.binary.name) === '.ROM' ? files.binary.name : `${stem}.rom`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
    setStatus(`Saved ${image.length} bytes as ${link.download}`);
  } catch (error) {
    failWith(error, 'Save');
  }
});

// ---- downloading

async function download() {
  if (sending) return;
  clearOutcome();
  const port = selectedPort();
  const baudRate = Number(ui.baud.value);
  const refused = refusal({
    portReady: Boolean(serial && port), binaryNamed: Boolean(files.binary), rateChosen: baudRate > 0,
  });
  if (refused) return fail([refused]);

  sending = new AbortController();
  updateButtons();
  ui.progress.value = 0;
  try {
    const image = await buildChosen();
    if (!image) return;
    await portFree;
    if (sending.signal.aborted) {
      setStatus(cancelledText(0, image.length));
      return;
    }
    const label = ui.port.selectedOptions[0]?.textContent ?? 'the port';
    setStatus('Opening the port…');
    const result = await sendImage(port, image, {
      baudRate,
      signal: sending.signal,
      onProgress(sent, total) {
        const now = performance.now();
        if (sent === 0) {
          rateMeter.start(now);
          statusAt = -Infinity;  // "Opening the port…" gives way at once
        }
        ui.progress.max = total;
        ui.progress.value = sent;
        setProgressStatus(progressText(sent, total, rateMeter.rate(sent, now)), now);
      },
    });
    portFree = result.closed;
    if (result.outcome === 'sent') {
      setStatus(sentText(image.length, label, result.ms / 1000));
    } else if (result.outcome === 'cancelled') {
      showMessages([result.message]);
      setStatus(cancelledText(result.sent, image.length));
    } else {
      fail([result.message], [result.detail]);
    }
  } catch (error) {
    failWith(error, 'Download');
  } finally {
    sending = null;
    updateButtons();
    // A port that went away during the download leaves the list.
    refreshPorts(ui.port.selectedOptions[0]?.textContent);
  }
}

ui.form.addEventListener('submit', (e) => {
  e.preventDefault();
  download();
});
// Enter downloads from the lists, as the desktop's default button does; on a
// button or a file field it keeps its own meaning (press, open the chooser).
ui.form.addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && e.target instanceof HTMLSelectElement) {
    e.preventDefault();
    if (!ui.download.disabled) download();
  }
});
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && sending) sending.abort();
});
ui.cancel.addEventListener('click', () => sending?.abort());
// Leaving the page mid-download would cut the image off: the browser asks first.
window.addEventListener('beforeunload', (e) => {
  if (!sending) return;
  e.preventDefault();
  e.returnValue = '';
});

// ---- start

const savedBaud = readSetting('baud');
if ([...ui.baud.options].some((o) => o.value === savedBaud)) ui.baud.value = savedBaud;
ui.noSerial.hidden = Boolean(serial);
updateButtons();

// For start.js: the builder, and a promise that the page is ready.
export { buildImage };
export const ready = refreshPorts().then(() => {
  document.documentElement.dataset.ready = 'true';
});

if ('serviceWorker' in navigator && window.isSecureContext) {
  watchForUpdates($('update'), ui.updateReload, () => sending !== null);
}
