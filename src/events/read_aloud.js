// Read aloud. The kiosk runs this in its own script world of the portal page, where no page
// script reaches: it reads the selected text, else the text of the focused element, else the
// text the page shows on the screen, with the engine's own speech synthesis, at the reading
// rate and the kiosk's volume (the host writes both in place of the words in capitals).
(() => {
  const rate = __RATE__;
  const volume = __VOLUME__;
  const longest = 32 * 1024;

  const squeeze = (text) => String(text || '').replace(/\s+/g, ' ').trim();

  const selected = () => squeeze(window.getSelection && window.getSelection());

  const focused = () => {
    const element = document.activeElement;
    if (!element || element === document.body || element === document.documentElement) return '';
    if (element.tagName === 'IFRAME' || element.tagName === 'FRAME') return '';
    if (element.tagName === 'INPUT' || element.tagName === 'TEXTAREA') {
      return squeeze(element.value || element.placeholder || element.getAttribute('aria-label'));
    }
    return squeeze(element.innerText || element.getAttribute('aria-label'));
  };

  const onScreen = () => {
    const root = document.body || document.documentElement;
    if (!root) return '';
    const parts = [];
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    let length = 0;
    for (let node = walker.nextNode(); node && length < longest; node = walker.nextNode()) {
      const text = squeeze(node.data);
      const parent = node.parentElement;
      if (!text || !parent || parent.closest('script, style, noscript, template')) continue;
      range.selectNodeContents(node);
      const box = range.getBoundingClientRect();
      if (box.width === 0 || box.height === 0 || box.bottom <= 0 || box.right <= 0 ||
          box.top >= window.innerHeight || box.left >= window.innerWidth) {
        continue;
      }
      if (getComputedStyle(parent).visibility !== 'visible') continue;
      parts.push(text);
      length += text.length + 1;
    }
    return parts.join(' ');
  };

  const text = (selected() || focused() || onScreen()).slice(0, longest);
  window.speechSynthesis.cancel();
  if (!text) return;
  const utterance = new SpeechSynthesisUtterance(text);
  utterance.rate = rate;
  utterance.volume = volume;
  utterance.lang = document.documentElement.lang || 'en';
  window.speechSynthesis.speak(utterance);
})();
