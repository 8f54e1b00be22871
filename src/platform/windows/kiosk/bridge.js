// The message bridge of the top document in both views: window.ipc.postMessage(text).
// WebView2 hands the host each text with the address of the document that posted it (the
// event's source), read by the engine, not by any script. Frames get no bridge, and what a
// frame posts never reaches the host.
(() => {
  if (window !== window.top) return;
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const post = webview.postMessage.bind(webview);
  const toText = String;
  const ipc = Object.freeze({
    postMessage(text) {
      post(toText(text));
    },
  });
  Object.defineProperty(window, 'ipc', {
    value: ipc,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
