// The access arrangements' style sheet (the colour overlay, high contrast) over every document
// of the portal view. WebView2 has no user style sheets: the sheet is adopted by the document
// before any page script runs, and adopted again whenever the page takes it away. Only added
// while an arrangement needs it; the host ends it in the document shown with an event whose
// name only the host knows.
(() => {
  // The overlay's part only in the top document: laid once over the whole view, frames
  // included.
  const css = __CSS__ + (window.top === window ? __TOP__ : '');
  const end = __END__;
  if (!css) return;
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(css);
  const adopted = Object.getOwnPropertyDescriptor(Document.prototype, 'adoptedStyleSheets');
  const includes = Array.prototype.includes;
  const concat = Array.prototype.concat;
  const keep = () => {
    const now = adopted.get.call(document);
    if (!includes.call(now, sheet)) adopted.set.call(document, concat.call(now, [sheet]));
  };
  keep();
  const timer = setInterval(keep, 250);
  document.addEventListener(end, () => {
    clearInterval(timer);
    const now = adopted.get.call(document);
    adopted.set.call(document, Array.prototype.filter.call(now, (s) => s !== sheet));
  }, { once: true });
})();
