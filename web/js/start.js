// The page's first script: the hooks for scripts at once, the page itself
// once the WebAssembly module its rules come from has loaded.
const page = import('./main.js');

// A builder that did not load (a stale or missing file, a lost connection)
// is told with its cause and what to do.
page.catch((error) => {
  if (window.location.protocol === 'file:') return;  // from-disk.js says why
  const notice = document.getElementById('load-failed');
  notice.textContent = `The page's builder could not be loaded (${error?.message ?? error}). ` +
    'Reload the page; if that does not help, clear this site\'s data in the browser and reload.';
  notice.hidden = false;
});

// For scripts and tests: the builder, and a promise that the page is ready
// (it rejects, handled, when the builder did not load).
const ready = page.then((p) => p.ready);
ready.catch(() => {});
window.kestrelwing = {
  buildImage: async (...args) => (await page).buildImage(...args),
  ready,
};
