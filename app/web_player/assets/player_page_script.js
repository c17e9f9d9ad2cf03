// Page script of the embedded web player. It is run in the page's own script world after
// every completed navigation: it removes advertising elements, neutralises pop-ups and
// dialogs, blocks appended advertising scripts and starts the video with sound.
//
// A video is "started" once it has been seen playing with sound for its current source.
// Until then the script unmutes it, calls play() and clicks play controls; afterwards it
// leaves it alone, so the viewer's own pause, mute and volume stand, and play controls
// (many of which toggle) are no longer clicked.
//
// The value of the script is an empty text, or the text of the error that stopped it.
(function () {
  'use strict';

  var AD_SELECTORS = [
    '.ad-unit',
    '.adsbygoogle',
    '#ad-container',
    '.overlay-ad',
    '.popunder',
    '.pop-up',
    'iframe[src*="ads"]',
    'iframe[src*="pop"]',
    'div[class*="ad-"]',
    'div[id*="ad-"]',
    'a[href*="ads"]',
    'a[href*="pop"]',
    '.mgid-wrapper',
    '#M672692ScriptRootC1331776',
    '.native-ad',
    '.ad-box',
    '.sidebar-ad',
    '.footer-ad',
    '.vjs-ads-label',
    '.jw-display-icon-container[aria-label="Advertisement"]',
    'div[id^="container-"]',
    'div[style*="z-index: 2147483647"]',
    'div[style*="position: fixed"][style*="inset: 0px"]',
    '.click-trap',
    '.vast-ad-container'
  ];

  var PLAY_SELECTORS = [
    '#play-button',
    '.play-button',
    '.play-btn',
    '.playbtn',
    '.play_button',
    '.vjs-big-play-button',
    '.jw-display-icon-container',
    '.ytp-large-play-button',
    '.play-icon',
    '[aria-label="Play"]',
    '.plyr__control--overlaid',
    '.vjs-play-control',
    '.play-overlay',
    '.play_btn',
    '.ico-play',
    '.facp-play',
    '#playbtn',
    '.player-play-button',
    '.play-button-wrapper',
    '.click-to-play'
  ];

  var BLOCKED_SCRIPT = /ads|pop|doubleclick|analytics/;

  function isChallengePage() {
    return document.querySelector('#challenge-running') !== null ||
      document.querySelector('.cf-browser-verification') !== null;
  }

  function removeAds() {
    if (isChallengePage()) return;
    for (var i = 0; i < AD_SELECTORS.length; i++) {
      try {
        var found = document.querySelectorAll(AD_SELECTORS[i]);
        for (var j = 0; j < found.length; j++) {
          var el = found[j];
          if (el.nodeName === 'VIDEO' || el.querySelector('video') !== null) continue;
          el.remove();
        }
      } catch (e) {
        // a selector this engine cannot use is skipped
      }
    }
    if (!window._openIntercepted) {
      window._openIntercepted = true;
      window.open = function () {
        return { focus: function () {}, close: function () {} };
      };
      window.alert = function () {};
      window.confirm = function () { return true; };
    }
  }

  function isShown(el) {
    return el.offsetParent !== null;
  }

  function started(video) {
    return video._veldoStartedSource !== undefined && video._veldoStartedSource === video.currentSrc;
  }

  // Marks a video started when it is seen playing with sound.
  function watch(video) {
    if (video._veldoWatched) return;
    video._veldoWatched = true;
    var mark = function () {
      if (!video.paused && !video.muted && video.currentSrc) video._veldoStartedSource = video.currentSrc;
    };
    video.addEventListener('playing', mark);
    video.addEventListener('timeupdate', mark);
    video.addEventListener('volumechange', mark);
  }

  function startVideo(video) {
    try {
      watch(video);
      if (!started(video)) {
        video.muted = false;
        video.removeAttribute('muted');
        video.volume = 1.0;
        video.setAttribute('autoplay', 'true');
        video.setAttribute('playsinline', 'true');
        if (video.paused) {
          var playing = video.play();
          if (playing && typeof playing.catch === 'function') {
            playing.catch(function () {
              try { video.click(); } catch (e) {}
            });
          }
        }
      }
      video.style.zIndex = '1';
      if (video.parentElement) video.parentElement.style.zIndex = '1';
      video.style.display = 'block';
      video.style.visibility = 'visible';
      video.style.opacity = '1';
    } catch (e) {
      // one element's error does not stop the others
    }
  }

  function hasSource(video) {
    return !!(video.currentSrc || video.src || video.srcObject || video.querySelector('source'));
  }

  // True while a video of the page plays or is starting from a source, or has started
  // before: play controls are then left alone (clicking a toggle would pause it).
  function videoBusy() {
    var videos = document.querySelectorAll('video');
    for (var i = 0; i < videos.length; i++) {
      var v = videos[i];
      if ((!v.paused && hasSource(v)) || started(v)) return true;
    }
    return false;
  }

  function isOverlay(el) {
    return (el.classList && el.classList.contains('play-overlay')) || el.id === 'play-button';
  }

  function clickPlayButtons(busy) {
    for (var i = 0; i < PLAY_SELECTORS.length; i++) {
      try {
        var found = document.querySelectorAll(PLAY_SELECTORS[i]);
        for (var j = 0; j < found.length; j++) {
          try {
            var el = found[j];
            if (!isShown(el)) continue;
            // an overlay over the video is clicked away whatever the video does
            if (!isOverlay(el) && (busy || videoBusy())) continue;
            el.click();
            if (isOverlay(el)) {
              el.style.display = 'none';
              el.style.pointerEvents = 'none';
            }
          } catch (e) {}
        }
      } catch (e) {}
    }
  }

  function clickLastResort() {
    var candidates = document.querySelectorAll('div, span, button, a');
    for (var i = 0; i < candidates.length; i++) {
      try {
        var el = candidates[i];
        if (!isShown(el)) continue;
        var name = (String(el.className || '') + String(el.id || '')).toLowerCase();
        if (name.indexOf('play') < 0 || name.indexOf('player') >= 0) continue;
        var box = el.getBoundingClientRect();
        if (box.width > 20 && box.width < 200 && box.height > 20 && box.height < 200) {
          if (videoBusy()) return;
          el.click();
        }
      } catch (e) {}
    }
  }

  function configurePlayer() {
    var busy = videoBusy();
    var videos = document.querySelectorAll('video');
    for (var i = 0; i < videos.length; i++) startVideo(videos[i]);
    clickPlayButtons(busy);
    if (!busy && !videoBusy()) clickLastResort();
  }

  function runBoth() {
    try { removeAds(); } catch (e) {}
    try { configurePlayer(); } catch (e) {}
  }

  try {
    removeAds();
    configurePlayer();

    if (!window._autoPlayInterval) {
      window._autoPlayInterval = window.setInterval(runBoth, 1500);
    }

    if (!window._observerAttached && document.body) {
      window._observerAttached = true;
      new MutationObserver(runBoth).observe(document.body, { childList: true, subtree: true });
    }

    if (!window._appendChildIntercepted) {
      window._appendChildIntercepted = true;
      var appendChild = Node.prototype.appendChild;
      Node.prototype.appendChild = function (child) {
        try {
          if (child && child.nodeName === 'SCRIPT') {
            var source = String(child.src || child.getAttribute('src') || '');
            if (BLOCKED_SCRIPT.test(source)) return child;
          }
        } catch (e) {}
        return appendChild.apply(this, arguments);
      };
    }
    return '';
  } catch (e) {
    try { return String(e); } catch (x) { return 'unknown error'; }
  }
})();
