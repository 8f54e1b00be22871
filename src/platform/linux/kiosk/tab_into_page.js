// Tab has led into this page from the other view of the kiosk: the first control of the page
// in the order Tab visits them (the last one for Shift+Tab) takes the focus, as when Tab enters
// a browser's page from its toolbar. Run in the kiosk's own script world, where page scripts
// change nothing of what it uses.
((forward) => {
  const selector = 'a[href], area[href], button, input, select, textarea, iframe, summary, ' +
    '[tabindex], [contenteditable=""], [contenteditable="true"]';
  const candidates = [...document.querySelectorAll(selector)].filter((element) => {
    if (element.tabIndex < 0 || element.disabled) return false;
    if (element.tagName === 'INPUT' && element.type === 'hidden') return false;
    return element.checkVisibility ? element.checkVisibility({ visibilityProperty: true })
      : element.getClientRects().length > 0;
  });
  // Positive tabindex values first, in their order, then the rest in the document's order.
  const ordered = [
    ...candidates.filter((element) => element.tabIndex > 0).sort((a, b) => a.tabIndex - b.tabIndex),
    ...candidates.filter((element) => element.tabIndex === 0),
  ];
  const target = forward ? ordered[0] : ordered[ordered.length - 1];
  if (target) target.focus();
})(__FORWARD__);
