// Puts the bar with the way back to the start page at the top of the pages
// the server builds itself (their body carries a bgcolor; the template pages
// have bars of their own). The style's font values name this script once per
// use, so it runs several times on a page and acts only the first time.
(function () {
  var body = document.body;
  if (!body || !body.hasAttribute('bgcolor') || document.getElementById('qh-bar')) return;
  var bar = document.createElement('nav');
  bar.id = 'qh-bar';
  var home = document.createElement('a');
  home.href = '/';
  home.textContent = '\u2190 Start';
  bar.appendChild(home);
  if (document.title) {
    var title = document.createElement('span');
    title.textContent = document.title;
    bar.appendChild(title);
  }
  body.insertBefore(bar, body.firstChild);
  // A viewport named in the body is honoured by most browsers; one in the
  // head is honoured by all.
  if (!document.head.querySelector('meta[name=viewport]')) {
    var viewport = document.createElement('meta');
    viewport.name = 'viewport';
    viewport.content = 'width=device-width, initial-scale=1';
    document.head.appendChild(viewport);
  }
})();
