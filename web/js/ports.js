// The serial ports this page may use, as the browser grants them, and the
// one remembered between visits.

// "USB device 0403:6001", as the desktop names an adapter it knows only by its
// ids; a port without USB ids (a built-in or Bluetooth one) by its kind.
export function portLabel(info = {}) {
  const hex = (id) => id.toString(16).padStart(4, '0');
  if (info.usbVendorId !== undefined) {
    const product = info.usbProductId !== undefined ? `:${hex(info.usbProductId)}` : '';
    return `USB device ${hex(info.usbVendorId)}${product}`;
  }
  if (info.bluetoothServiceClassId !== undefined) return 'Bluetooth serial port';
  return 'Serial port';
}

// Labels for a list of ports: the same label twice gets a number.
export function portLabels(ports) {
  const labels = ports.map((p) => portLabel(p.getInfo?.() ?? {}));
  const seen = new Map();
  return labels.map((label) => {
    const total = labels.filter((l) => l === label).length;
    if (total === 1) return label;
    const n = (seen.get(label) ?? 0) + 1;
    seen.set(label, n);
    return `${label} (${n})`;
  });
}

// A port is remembered by its label, which holds its ids and its place among
// ports of the same ids: what survives a reload of the page.
export function findRemembered(ports, remembered) {
  if (!remembered) return -1;
  return portLabels(ports).indexOf(remembered);
}
