// The page's scripts that need no browser, under Node's test runner, as
// scripts/build-web.sh built them (KW_WEB_DIR): the desktop's rules through
// the WebAssembly module, the page's status lines, the pick and drop rules,
// port labels.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

const page = process.env.KW_WEB_DIR ?? fileURLToPath(new URL('../../build/web', import.meta.url));
// The module fetches its .wasm from beside it, which Node's fetch does not
// do for a file: address.
globalThis.fetch = async (url) => new Response(await readFile(new URL(url)),
  { headers: { 'Content-Type': 'application/wasm' } });
const load = (name) => import(pathToFileURL(join(page, 'js', name)).href);

const rules = await load('rules.js');
const { buildImage } = await load('builder.js');
const { portOptions } = await load('download.js');
const { takeBinary, takeDrop } = await load('files.js');
const { findRemembered, portLabel, portLabels } = await load('ports.js');
const status = await load('status.js');

const file = (name) => ({ name });
const names = (state) => [state.binary?.name ?? null, state.config?.name ?? null];

test('the desktop\'s messages and the order of its refusals', () => {
  assert.deepEqual({ ...rules.messages }, {
    noPort: 'You must select a comm port to use!',
    noBinary: 'You must specify a binary to download!',
    badBaud: 'Invalid baud rate!',
    emptyImage: 'The ROM image is empty!',
    writeError: 'Error writing to comm port!',
    cancelled: 'Download cancelled!',
  });
  const cases = [
    [{ portReady: false, binaryNamed: false, rateChosen: false }, rules.messages.noPort],
    [{ portReady: true, binaryNamed: false, rateChosen: false }, rules.messages.noBinary],
    [{ portReady: true, binaryNamed: true, rateChosen: false }, rules.messages.badBaud],
    [{ portReady: true, binaryNamed: true, rateChosen: true }, ''],
  ];
  for (const [choices, want] of cases) assert.equal(rules.refusal(choices), want);
});

// An empty file is refused before the build, as plain `build` and a
// download refuse it, whether or not an empty image would be handed over.
test('an empty image: refused, as `build` refuses it and a download does', async () => {
  for (const options of [{}, { refuseEmpty: true }]) {
    const refused = await buildImage(new Uint8Array(0), 'empty.rom', null, undefined, options);
    assert.deepEqual([refused.ok, refused.messages, refused.details],
      [false, [rules.messages.emptyImage], ['empty.rom: the file is empty (0 bytes)']]);
  }
});

test('progress, sent, cancelled and failed lines', () => {
  const cases = [
    [rules.progressText(0, 8249, 0), '  0%  0.0/8.1 KiB  0.0 KiB/s  --:-- left'],
    [rules.progressText(51200, 122880, 5734.4), ' 41%  50.0/120.0 KiB  5.6 KiB/s  0:13 left'],
    [rules.progressText(8249, 8249, 5760), '100%  8.1/8.1 KiB  5.6 KiB/s  0:00 left'],
    [rules.progressText(0, 600, 4), '  0%  0.0/0.6 KiB  0.0 KiB/s  2:30 left'],
    [rules.sentText(24641, 'USB device 0403:6001', 4.26), 'Sent 24641 bytes to USB device 0403:6001 in 4.3 s'],
    // An exact half rounds to even, as the dialogs' printf rounds it.
    [rules.sentText(8192, 'Serial port', 4.25), 'Sent 8192 bytes to Serial port in 4.2 s'],
    [rules.cancelledText(2048, 8249), 'Download cancelled after 2048 of 8249 bytes'],
    [status.failedText(rules.messages.writeError, 'The device went away'),
      "Download failed: Error writing to comm port! The device went away. Check the cable, the adapter and the cartridge's rate, then download again."],
    [status.failedText('Bad File size!', 'game.bin is 100 bytes; without a configuration a binary must be 8192, 16384, 24576 or 32768 bytes'),
      'Download failed: Bad File size! game.bin is 100 bytes; without a configuration a binary must be 8192, 16384, 24576 or 32768 bytes. Choose its .cfg file, or check that it is the right file.'],
    [status.failedText('The file could not be located.', ''), 'Download failed: The file could not be located.'],
    [status.failedText('Bad File size!', 'odd.bin is 100 bytes', { action: 'Save', remedy: 'Choose another file.' }),
      'Save failed: Bad File size! odd.bin is 100 bytes. Choose another file.'],
    [status.buildRemedy('The ROM image is empty!', { romImage: true, configName: '' }),
      'Choose a .rom image that a build wrote whole, or build it again from its binary and .cfg file.'],
    [status.buildRemedy('Bad File size!', { romImage: false, configName: 'game.cfg' }),
      "Correct game.cfg as the builder's notes say, or choose the right .cfg file."],
    [status.buildRemedy('Bad File size!', { romImage: false, configName: '' }),
      'Choose its .cfg file, or check that it is the right file.'],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
  // No rate yet, or none that makes sense: no time left.
  assert.match(rules.progressText(0, 10, Number.NaN), /  --:-- left$/);
});

test('the rate covers the last 2 s only', () => {
  const meter = rules.rateMeter;
  meter.start(0);
  assert.equal(meter.rate(0, 0), 0);
  assert.equal(meter.rate(4096, 100), 40960);  // a queue that took 4 KB at once
  // Then 5760 bytes/s on the line: once the burst is over 2 s old, only the
  // line's rate is left.
  for (let s = 1; s <= 5; s++) meter.rate(4096 + 5760 * s, 100 + 1000 * s);
  assert.equal(meter.rate(4096 + 5760 * 6, 6100), 5760);
});

test('chunk, line time, stall bound and port settings', () => {
  assert.equal(rules.CHUNK_BYTES, 1024);
  assert.equal(rules.lineTimeMs(240, 2400), 1000);
  assert.equal(rules.lineTimeMs(5760, 57600), 1000);
  // Its inverse, in whole bytes, never more than the line can have carried.
  assert.equal(rules.lineBytes(1000, 2400), 240);
  assert.equal(rules.lineBytes(999, 2400), 239);
  assert.equal(rules.lineBytes(-5, 2400), 0);
  // Three chunks' line time, in whole microseconds, and 2 s.
  assert.equal(rules.stallLimitMs(1024, 57600), 2533.333);
  assert.equal(rules.stallLimitMs(1024, 2400), 12800 + 2000);
  assert.equal(rules.STALL_GRACE_MS, 2000);
  assert.deepEqual(portOptions(9600),
    { baudRate: 9600, dataBits: 8, parity: 'none', stopBits: 1, flowControl: 'none' });
});

test('names, picks and drops', () => {
  assert.equal(rules.upperExtension('x.Rom'), '.ROM');
  assert.equal(rules.upperExtension('.rm'), '.RM');
  assert.equal(rules.isConfigName('m.Cfg'), true);
  assert.equal(rules.isConfigName('cfg'), false);
  const none = { binary: null, config: null };
  const cases = [
    // Every configuration on the page is the user's: a new binary keeps it.
    [takeBinary(none, file('game.bin')), ['game.bin', null]],
    [takeBinary({ ...none, config: file('game.cfg') }, file('game.bin')), ['game.bin', 'game.cfg']],
    [takeBinary({ ...none, config: file('game.cfg') }, file('game.ITV')), ['game.ITV', 'game.cfg']],
    [takeBinary({ ...none, config: file('x.cfg') }, file('game.bin')), ['game.bin', 'x.cfg']],
    [takeBinary({ ...none, config: file('game.cfg') }, file('game.rom')), ['game.rom', 'game.cfg']],
    [takeDrop(none, [file('b.cfg'), file('a.bin'), file('a.cfg')]), ['a.bin', 'a.cfg']],
    [takeDrop({ binary: file('k.bin'), config: null }, [file('m.Cfg')]), ['k.bin', 'm.Cfg']],
    [takeDrop({ binary: file('k.bin'), config: file('k.cfg') }, []), ['k.bin', 'k.cfg']],
  ];
  for (const [state, want] of cases) assert.deepEqual(names(state), want);
});

test('port labels', () => {
  assert.equal(portLabel({ usbVendorId: 0x403, usbProductId: 0x6001 }), 'USB device 0403:6001');
  assert.equal(portLabel({ usbVendorId: 0x2341 }), 'USB device 2341');
  assert.equal(portLabel({ bluetoothServiceClassId: '00001101-0000-1000-8000-00805f9b34fb' }),
    'Bluetooth serial port');
  assert.equal(portLabel({}), 'Serial port');
  const port = (info) => ({ getInfo: () => info });
  const ports = [port({ usbVendorId: 1, usbProductId: 2 }), port({}), port({ usbVendorId: 1, usbProductId: 2 })];
  assert.deepEqual(portLabels(ports), ['USB device 0001:0002 (1)', 'Serial port', 'USB device 0001:0002 (2)']);
  assert.equal(findRemembered(ports, 'USB device 0001:0002 (2)'), 2);
  assert.equal(findRemembered(ports, 'USB device 9999:0002'), -1);
  assert.equal(findRemembered(ports, ''), -1);
});
