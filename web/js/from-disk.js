// Says how to start the page when it was opened from disk, where browsers
// load no modules; a classic script, so that it runs there too.
document.getElementById('from-disk').hidden = window.location.protocol !== 'file:';
