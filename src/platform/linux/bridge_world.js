// The host's end of the message bridge, in the program's isolated world of the top frame:
// the only place where the view's message handler exists. It hands the host the text and the
// address of the document that posted it, read here, where no page script can reach.
(() => {
  const handler = window.webkit.messageHandlers.ipc;
  document.addEventListener('qvexam-ipc', (event) => {
    const text = event.detail;
    if (typeof text === 'string') handler.postMessage({ text, url: document.URL });
  });
})();
