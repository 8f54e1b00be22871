// The host's end of the message bridge, in the program's isolated world of the top frame:
// the only place where the view's message handler exists. It hands the host the text and the
// address of the document that posted it, read here, where no page script can reach.
// What the host would drop anyway goes no further than this process: a text longer than the
// host takes, and whatever this document posts beyond the host's budget (a burst of 20, then
// one every 50 ms). The number left out travels with the next text that goes through.
(() => {
  const handler = window.webkit.messageHandlers.ipc;
  const longest = 16 * 1024;
  const burst = 20;
  const refill = 50;
  let left = burst;
  let refilledAt = performance.now();
  let dropped = 0;
  document.addEventListener('qvexam-ipc', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const now = performance.now();
    const earned = Math.floor((now - refilledAt) / refill);
    if (earned > 0) {
      left = Math.min(burst, left + earned);
      refilledAt = left === burst ? now : refilledAt + earned * refill;
    }
    if (text.length > longest || left === 0) {
      dropped += 1;
      return;
    }
    left -= 1;
    handler.postMessage({ text, url: document.URL, dropped });
    dropped = 0;
  });
})();
