// Run in every new document of both views, frames included, before the page's own scripts.
// WebView2 has no event that refuses printing, a file chooser, pointer lock or keyboard lock:
// here nothing a page does opens the print dialog (window.print), the system's file chooser (an
// <input type=file> anywhere, in shadow roots too, clicked, labelled or called; the File System
// Access pickers) or its save dialog, or captures the pointer or the keys. The DevTools
// protocol's interception of file choosers is the engine-level guard beside it.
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
  // A script's click() on a file input opens nothing either.
  const click = HTMLElement.prototype.click;
  define(HTMLElement.prototype, 'click', function clicked() {
    if (isFileInput(this)) return undefined;
    return click.call(this);
  });
  // The file input an event reaches, wherever it lies: the event's whole path, into open
  // shadow roots too (event.target is only the outermost shadow host there).
  const reachesFileInput = (event) => {
    const path = typeof event.composedPath === 'function' ? event.composedPath() : [event.target];
    return path.some(isFileInput);
  };
  // A click on a file input (or a label that passes it on) opens no chooser; the input keeps
  // no file. Enter and Space on one do nothing either.
  const guard = (target) => {
    target.addEventListener('click', (event) => {
      if (reachesFileInput(event)) event.preventDefault();
    }, true);
    target.addEventListener('keydown', (event) => {
      if ((event.key === 'Enter' || event.key === ' ') && reachesFileInput(event)) {
        event.preventDefault();
      }
    }, true);
  };
  guard(window);
  // A closed shadow root hides its inside from the window's listeners: each shadow root a
  // script attaches gets the same listeners of its own.
  const attachShadow = Element.prototype.attachShadow;
  if (attachShadow) {
    define(Element.prototype, 'attachShadow', function attached(init) {
      const root = attachShadow.call(this, init);
      guard(root);
      return root;
    });
  }
})();
