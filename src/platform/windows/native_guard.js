// Run in every new document of both views, frames included, before the page's own scripts.
// WebView2 has no event that refuses printing, a file chooser, pointer lock or keyboard lock:
// here nothing a page does opens the print dialog (window.print), the system's file chooser (an
// <input type=file>, the File System Access pickers) or its save dialog, or captures the
// pointer or the keys.
(() => {
  const refuse = () => Promise.reject(new DOMException('Not allowed in the exam.', 'AbortError'));
  const define = (target, name, value) => {
    try {
      Object.defineProperty(target, name, { value, writable: false, configurable: false });
    } catch (e) {
      // Already fixed by an earlier run of this script in the same document.
    }
  };
  define(window, 'print', () => {});
  // Nothing captures the pointer or the keys beyond the page: no click would reach the bar.
  define(Element.prototype, 'requestPointerLock', refuse);
  if (window.Keyboard) define(Keyboard.prototype, 'lock', refuse);
  for (const picker of ['showOpenFilePicker', 'showSaveFilePicker', 'showDirectoryPicker']) {
    define(window, picker, refuse);
  }
  const isFileInput = (node) =>
    node instanceof HTMLInputElement && String(node.type).toLowerCase() === 'file';
  const showPicker = HTMLInputElement.prototype.showPicker;
  define(HTMLInputElement.prototype, 'showPicker', function picker() {
    if (isFileInput(this) || !showPicker) return undefined;
    return showPicker.call(this);
  });
  // A click on a file input (or a label that passes it on) opens no chooser; the input keeps
  // no file.
  window.addEventListener('click', (event) => {
    if (isFileInput(event.target)) event.preventDefault();
  }, true);
  window.addEventListener('keydown', (event) => {
    if (isFileInput(event.target) && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
    }
  }, true);
})();
