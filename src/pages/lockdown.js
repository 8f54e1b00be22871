// Run in every new main-frame document of the portal view. Takes away the context menu, the
// browser's key combinations (developer tools, reload, full screen, source, print, new
// windows and tabs, close, save, open, find) and the opening of dropped files and links.
// It only adds listeners: no global names, no elements, no styles.
(function () {
  'use strict';
  var FUNCTION_KEYS = ['f12', 'f5', 'f11'];
  var INSPECTOR_KEYS = ['i', 'j', 'c'];
  var COMMAND_LETTERS = 'rupntwsof';

  function suppressed(event) {
    var key = (event.key || '').toLowerCase();
    var command = event.ctrlKey || event.metaKey;
    if (FUNCTION_KEYS.indexOf(key) !== -1) return true;
    if (command && event.shiftKey && INSPECTOR_KEYS.indexOf(key) !== -1) return true;
    // One character only: "" and names such as "tab" or "shift" must not match.
    return command && key.length === 1 && COMMAND_LETTERS.indexOf(key) !== -1;
  }

  function preventDefault(event) {
    event.preventDefault();
  }

  document.addEventListener('contextmenu', preventDefault, true);
  document.addEventListener('keydown', function (event) {
    if (!suppressed(event)) return;
    event.preventDefault();
    event.stopPropagation();
  }, true);
  // At the window, in the bubble phase: the page's own drag-and-drop handlers run first.
  window.addEventListener('dragover', preventDefault);
  window.addEventListener('drop', preventDefault);
})();
