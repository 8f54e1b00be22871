// The message bridge of every page in both views: window.ipc.postMessage(text).
// It lives in the page's own world and hands the text, as a DOM event on the document, to the
// program's script in its isolated world, which alone can reach the host. Frames get no
// bridge, and nothing in a frame can reach the top document's listener.
(() => {
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Message = CustomEvent;
  const toText = String;
  const ipc = Object.freeze({
    postMessage(text) {
      dispatch.call(doc, new Message('qvexam-ipc', { detail: toText(text) }));
    },
  });
  Object.defineProperty(window, 'ipc', {
    value: ipc,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
