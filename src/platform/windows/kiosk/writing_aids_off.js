// Writing aids off in every document of the portal view while the invigilator has not granted
// the spell checker. WebView2 checks spelling by default and has no setting or argument that
// turns the checker off: an element's spellcheck attribute is the one lever. This script is
// added to every new document and frame before any page script runs. It marks the root element
// (which every element without a word of its own inherits), each editable element (text
// fields, text areas, contenteditable) and each element that says anything about spelling with
// spellcheck="false", autocorrect="off" and writingsuggestions="false", and puts them back
// whenever a page changes them: in elements added later, in shadow roots (open or closed, as
// they are attached), and in same-origin frames that get no document script of their own (an
// about:blank frame a page writes into). The page's later changes to the DOM's prototypes do
// not reach it: every call it makes was taken before the page ran.
(() => {
  const apply = Reflect.apply;
  const getter = (type, name) => Object.getOwnPropertyDescriptor(type.prototype, name).get;
  const setAttribute = Element.prototype.setAttribute;
  const getAttribute = Element.prototype.getAttribute;
  const hasAttribute = Element.prototype.hasAttribute;
  const localName = getter(Element, 'localName');
  const shadowRootOf = getter(Element, 'shadowRoot');
  const ownerDocument = getter(Node, 'ownerDocument');
  const documentElement = getter(Document, 'documentElement');
  const contentDocument = getter(HTMLIFrameElement, 'contentDocument');
  const allIn = {
    document: Document.prototype.querySelectorAll,
    fragment: DocumentFragment.prototype.querySelectorAll,
    element: Element.prototype.querySelectorAll,
  };
  const lengthOf = getter(NodeList, 'length');
  const addEventListener = EventTarget.prototype.addEventListener;
  const Observer = MutationObserver;
  const observe = MutationObserver.prototype.observe;
  const attachShadow = Element.prototype.attachShadow;
  const seen = new WeakSet();
  const seenHas = WeakSet.prototype.has;
  const seenAdd = WeakSet.prototype.add;

  const OFF = [['spellcheck', 'false'], ['autocorrect', 'off'], ['writingsuggestions', 'false']];
  const SAID = ['spellcheck', 'autocorrect', 'writingsuggestions', 'contenteditable'];
  const EDITABLE = ['textarea', 'input'];
  const FRAMES = ['iframe', 'frame'];

  // Arrays of the script's own, walked without the page's Array methods.
  function among(list, value) {
    for (let i = 0; i < list.length; i += 1) if (list[i] === value) return true;
    return false;
  }
  function each(nodes, act) {
    const count = apply(lengthOf, nodes, []);
    for (let i = 0; i < count; i += 1) act(nodes[i]);
  }

  function concerned(element) {
    const name = apply(localName, element, []);
    if (among(EDITABLE, name) || apply(shadowRootOf, element, []) !== null) return true;
    if (apply(documentElement, apply(ownerDocument, element, []), []) === element) return true;
    for (let i = 0; i < SAID.length; i += 1) {
      if (apply(hasAttribute, element, [SAID[i]])) return true;
    }
    return false;
  }

  function mark(element) {
    for (let i = 0; i < OFF.length; i += 1) {
      const attribute = OFF[i][0];
      const value = OFF[i][1];
      if (apply(getAttribute, element, [attribute]) !== value) {
        apply(setAttribute, element, [attribute, value]);
      }
    }
  }
  function quiet(element) {
    if (concerned(element)) mark(element);
  }

  // The element, what it holds, its open shadow root and a same-origin frame's document.
  function sweep(element) {
    visit(element);
    each(apply(allIn.element, element, ['*']), visit);
  }
  function visit(element) {
    quiet(element);
    const root = apply(shadowRootOf, element, []);
    if (root !== null) guard(root);
    if (among(FRAMES, apply(localName, element, []))) guardFrame(element);
  }

  function guardFrame(frame) {
    const reach = () => {
      let inner = null;
      try {
        inner = apply(contentDocument, frame, []);
      } catch {
        inner = null;
      }
      if (inner) guard(inner);
    };
    if (apply(seenHas, seen, [frame])) return reach();
    apply(seenAdd, seen, [frame]);
    apply(addEventListener, frame, ['load', reach]);
    reach();
  }

  function watch(records) {
    for (let i = 0; i < records.length; i += 1) {
      const record = records[i];
      if (record.type === 'attributes') {
        quiet(record.target);
      } else {
        each(record.addedNodes, (node) => {
          if (node.nodeType === 1) sweep(node);
        });
      }
    }
  }

  // A document or a shadow root: everything in it now and from now on.
  function guard(root) {
    if (apply(seenHas, seen, [root])) return;
    apply(seenAdd, seen, [root]);
    apply(observe, new Observer(watch), [root, {
      childList: true, subtree: true, attributes: true, attributeFilter: SAID,
    }]);
    const all = root.nodeType === 9 ? allIn.document : allIn.fragment;
    each(apply(all, root, ['*']), visit);
  }

  // A shadow root as it is attached, closed ones too: its host marked (what the root holds
  // inherits from it) and everything in it watched.
  Element.prototype.attachShadow = function attachShadowWatched(init) {
    const root = apply(attachShadow, this, [init]);
    mark(this);
    guard(root);
    return root;
  };
  guard(document);
})();
