// Puts the bar with the way back to the start page at the top of the pages
// the server builds itself (their body carries a bgcolor; the template pages
// have bars of their own), and shows under pictures and songs the titles and
// tags that the markup keeps in their alt text. The style's font values name
// this script once per use, so it runs several times on a page and acts only
// the first time.
(function () {
  var body = document.body;
  if (!body || body.hasAttribute('data-qh-look')) return;
  // The not-found page has no colour of its own; its style sheet names it.
  var notFound = !!document.querySelector('link[href$="notfound.css"]');
  if (!body.hasAttribute('bgcolor') && !notFound) return;
  body.setAttribute('data-qh-look', '');

  // A viewport named in the body is honoured by most browsers; one in the
  // head is honoured by all.
  if (document.head && !document.head.querySelector('meta[name=viewport]')) {
    var viewport = document.createElement('meta');
    viewport.name = 'viewport';
    viewport.content = 'width=device-width, initial-scale=1';
    document.head.appendChild(viewport);
  }

  var path = location.pathname;
  var inFrame = false;
  try { inFrame = window.self !== window.top; } catch (e) { inFrame = true; }

  // Pages under these folders are only ever shown to a signed-in visitor; the
  // signed-in start pages mark the tab as well (sessionStorage, "qh-signed-in").
  var signedIn = /^\/(usr|cmd|mobilemsg|rooms)\//i.test(path);
  try {
    if (signedIn) sessionStorage.setItem('qh-signed-in', '1');
    else signedIn = sessionStorage.getItem('qh-signed-in') === '1';
  } catch (e) { /* storage refused: the public start page it is */ }

  function link(bar, href, text) {
    var a = document.createElement('a');
    a.href = href;
    a.textContent = text;
    bar.appendChild(a);
    return a;
  }

  if (inFrame) body.setAttribute('data-qh-frame', '');
  var start = signedIn ? '/usr/index.html' : '/';
  if (notFound) {
    var back = document.createElement('p');
    back.className = 'qh-back';
    link(back, start, '\u2190 Back to the start page');
    body.appendChild(back);
    return;
  }

  // Frames of a chat room: the room's own banner leads out of it.
  if (!inFrame) {
    var bar = document.createElement('nav');
    bar.id = 'qh-bar';
    link(bar, start, '\u2190 Start');
    if (/^\/mobilemsg\//i.test(path)) {
      link(bar, '/mobilemsg/index', 'Messages');
      link(bar, '/mobilemsg/new', 'Write');
      link(bar, '/mobilemsg/additem', 'Send a file');
    } else if (/^\/rooms\//i.test(path) && !/^\/rooms\/index/i.test(path)) {
      link(bar, '/rooms/index', 'Chat rooms');
    }
    if (document.title) {
      var title = document.createElement('span');
      title.textContent = document.title;
      bar.appendChild(title);
    }
    body.insertBefore(bar, body.firstChild);
  }

  // The caption under a picture or a song: its title, or the tag lines
  // (artist, album, title) of a song; the date and size lines stay in the alt.
  function captionOf(img) {
    var lines = (img.getAttribute('alt') || '').split(/\r?\n/);
    var music = /music\.gif$/i.test(img.getAttribute('src') || '');
    if (!music) return lines[0];
    if (lines.length < 5) return '';
    var tags = [lines[2], lines[0]].filter(function (t) { return t.trim() !== ''; });
    return tags.join(' \u2014 ');
  }
  var pictures = body.querySelectorAll('td img[alt]');
  for (var i = 0; i < pictures.length; i++) {
    var img = pictures[i];
    if (!/(\.xix\.jpg|music\.gif)$/i.test(img.getAttribute('src') || '')) continue;
    var text = captionOf(img);
    if (!text) continue;
    var cell = img.closest('td');
    if (!cell || cell.querySelector('.qh-caption')) continue;
    var caption = document.createElement('div');
    caption.className = 'qh-caption';
    caption.textContent = text;
    var anchor = img.closest('a') || img;
    anchor.parentNode.insertBefore(caption, anchor.nextSibling);
  }
})();
