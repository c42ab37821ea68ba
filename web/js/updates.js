// Offers a new version of the page once its files are all cached, and applies
// it only when the user asks and no download runs: the page then reloads
// into the new version whole, so that its scripts never meet another
// version's builder.

/**
 * Registers the service worker. `notice` is shown when a new version is
 * ready; `button` applies it unless `isBusy()`.
 */
export function watchForUpdates(notice, button, isBusy) {
  const workers = navigator.serviceWorker;
  const loadedWith = workers.controller;  // null on the first visit
  let applying = false;
  let waiting = null;
  const offer = () => { notice.hidden = false; };
  const offerWhenInstalled = (worker) => {
    if (!worker || !loadedWith) return;  // the first install replaces nothing
    const check = () => {
      if (worker.state !== 'installed') return;
      waiting = worker;
      offer();
    };
    worker.addEventListener('statechange', check);
    check();
  };

  // The worker's script is compared with the server's own copy, never a
  // cached one.
  workers.register('sw.js', { updateViaCache: 'none' }).then((registration) => {
    offerWhenInstalled(registration.waiting);
    offerWhenInstalled(registration.installing);
    registration.addEventListener('updatefound', () => offerWhenInstalled(registration.installing));
  }).catch(() => {
    // offline use is a bonus; the page works without it
  });

  // Another tab may apply it first: this one then reloads when asked.
  workers.addEventListener('controllerchange', () => {
    if (applying) window.location.reload();
    else if (loadedWith) offer();
  });

  button.addEventListener('click', () => {
    if (isBusy()) return;
    applying = true;
    if (waiting && waiting.state === 'installed') waiting.postMessage('apply-update');
    else window.location.reload();
  });
}
