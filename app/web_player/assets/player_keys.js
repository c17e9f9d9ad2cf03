// A key of the web player, run in the embed page's own script world. __COMMAND__ is one
// of "toggle", "mute", "volume+", "volume-", "seek+", "seek-" (a JSON text), or one of
// the keys the player screen acts on itself, "fullscreen", "next" and "previous": for
// those the page is only asked whether the key is typed into a field.
//
// It acts on the page's video: the one playing, else the largest shown, looked for in
// the page and in every frame of the same origin. Frames of another origin cannot be
// reached from here: when the keyboard focus is inside one, or no video can be reached,
// the key is handed back to the page ("frame", "none") for the player there to use.
// While the focus is in a text field the key is the field's ("typing").
//
// The value is "typing", "frame", "none", "unseekable", or "ok" followed by the video's
// state: paused, muted, volume and current time ("ok" alone for the screen's own keys).
(function (command) {
  'use strict';

  function editable(el) {
    if (!el) return false;
    var tag = String(el.tagName || '').toUpperCase();
    if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
    if (tag === 'INPUT') {
      var type = String(el.type || 'text').toLowerCase();
      return ['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'image', 'file', 'color'].indexOf(type) < 0;
    }
    return !!el.isContentEditable;
  }

  // The element with the focus, followed into frames of the same origin; null when it
  // lies in a frame of another origin.
  function focused(doc) {
    var el = doc.activeElement;
    if (el && (el.tagName === 'IFRAME' || el.tagName === 'FRAME')) {
      var inner;
      try { inner = el.contentDocument; } catch (e) { inner = null; }
      if (!inner) return null;
      return focused(inner);
    }
    return el;
  }

  function collect(win, out) {
    var doc;
    try { doc = win.document; } catch (e) { return; }
    if (!doc) return;
    var videos = doc.querySelectorAll('video');
    for (var i = 0; i < videos.length; i++) out.push(videos[i]);
    for (var j = 0; j < win.frames.length; j++) {
      try { collect(win.frames[j], out); } catch (e) {}
    }
  }

  function area(v) {
    try {
      var r = v.getBoundingClientRect();
      return r.width * r.height;
    } catch (e) { return 0; }
  }

  function state(v) {
    return 'ok paused=' + v.paused + ' muted=' + v.muted + ' volume=' + Math.round(v.volume * 100) / 100 +
           ' time=' + Math.round(v.currentTime * 10) / 10;
  }

  try {
    var active = focused(document);
    if (active === null) return 'frame';
    if (editable(active)) return 'typing';
    if (command === 'fullscreen' || command === 'next' || command === 'previous') return 'ok';

    var videos = [];
    collect(window, videos);
    if (!videos.length) return 'none';
    var video = null;
    for (var i = 0; i < videos.length; i++) {
      if (!videos[i].paused && !videos[i].ended) { video = videos[i]; break; }
    }
    if (!video) {
      video = videos[0];
      for (var k = 1; k < videos.length; k++) if (area(videos[k]) > area(video)) video = videos[k];
    }

    if (command === 'toggle') {
      if (video.paused || video.ended) {
        var playing = video.play();
        if (playing && playing.catch) playing.catch(function () {});
      } else {
        video.pause();
      }
    } else if (command === 'mute') {
      video.muted = !video.muted;
    } else if (command === 'volume+' || command === 'volume-') {
      var step = command === 'volume+' ? 0.1 : -0.1;
      if (command === 'volume+' && video.muted) video.muted = false;
      video.volume = Math.min(1, Math.max(0, Math.round((video.volume + step) * 100) / 100));
    } else if (command === 'seek+' || command === 'seek-') {
      // a live stream, or one the server cannot seek in, has no place to go
      var ranges = video.seekable;
      if (!isFinite(video.duration) || !ranges || ranges.length === 0) return 'unseekable';
      var start = ranges.start(0);
      var end = ranges.end(ranges.length - 1);
      var target = video.currentTime + (command === 'seek+' ? 10 : -10);
      video.currentTime = Math.min(end, Math.max(start, target));
    }
    return state(video);
  } catch (e) {
    return 'none';
  }
})(__COMMAND__);
