// The page's first script: the hooks for scripts at once, the page itself
// once the WebAssembly module its rules come from has loaded.
const page = import('./main.js');

// For scripts and tests: the builder, and a promise that the page is ready.
window.kestrelwing = {
  buildImage: async (...args) => (await page).buildImage(...args),
  ready: page.then((p) => p.ready),
};
