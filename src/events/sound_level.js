// The kiosk's volume over the media elements of a page: set now, and on each that starts to
// play later (the listener of an earlier level is replaced). The host writes the level, 0 to
// 1, in place of the word in capitals.
(function () {
  var level = __LEVEL__;
  var set = function (event) {
    var target = event.target;
    if (target instanceof HTMLMediaElement) target.volume = level;
  };
  if (window.__qvSound) document.removeEventListener('play', window.__qvSound, true);
  window.__qvSound = set;
  document.addEventListener('play', set, true);
  document.querySelectorAll('audio,video').forEach(function (media) { media.volume = level; });
})();
