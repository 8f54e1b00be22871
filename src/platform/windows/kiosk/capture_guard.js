// Run in every new document of the portal view, frames included, before the page's own scripts.
// WebView2 reports no capture from the microphone or the camera and offers no way to stop one.
// Here every track a page gets from getUserMedia (the legacy forms and clones included) counts
// while it is live; the top document posts to the kiosk whether any document of the view holds
// a live track of each device, and the kiosk's stop event (__STOP__ with "-audio" or "-video",
// a random name) stops them. What a page can do past this (a track from a frame that a script
// made and filled before this ran in it) the kiosk cannot see: it loads the portal's page again
// when it withdraws a device the page was given (web_view.h).
(() => {
  const stopName = __STOP__;
  const apply = Reflect.apply;
  const define = (target, name, value) => {
    try {
      Object.defineProperty(target, name, { value, writable: false, configurable: false });
    } catch (e) {
      // Already fixed by an earlier run of this script in the same document.
    }
  };
  const getter = (prototype, name) => {
    const property = Object.getOwnPropertyDescriptor(prototype, name);
    return property && property.get;
  };
  if (!window.MediaStreamTrack || !window.MediaStream) return;
  const Track = MediaStreamTrack.prototype;
  const kindOf = getter(Track, 'kind');
  const stateOf = getter(Track, 'readyState');
  const stopTrack = Track.stop;
  const cloneTrack = Track.clone;
  const tracksOf = MediaStream.prototype.getTracks;
  const cloneStream = MediaStream.prototype.clone;
  const listen = EventTarget.prototype.addEventListener;
  const then = Promise.prototype.then;
  const set = { add: Set.prototype.add, remove: Set.prototype.delete, has: Set.prototype.has,
                values: Set.prototype.values };
  const next = Object.getPrototypeOf(new Set().values()).next;
  const each = (tracks, act) => {
    const iterator = apply(set.values, tracks, []);
    const listed = [];
    for (let step = apply(next, iterator, []); !step.done; step = apply(next, iterator, [])) {
      listed[listed.length] = step.value;
    }
    for (let i = 0; i < listed.length; i += 1) act(listed[i]);
  };

  // This document's live tracks from the devices, and its counts as the top document keeps them.
  const live = new Set();
  const self = {};
  let report = () => {};

  const counts = () => {
    let audio = 0;
    let video = 0;
    each(live, (track) => {
      if (apply(kindOf, track, []) === 'audio') audio += 1;
      else video += 1;
    });
    return [audio, video];
  };
  const forget = (track) => {
    if (apply(set.remove, live, [track])) report(self, counts());
  };
  const watch = (track) => {
    if (apply(set.has, live, [track]) || apply(stateOf, track, []) !== 'live') return;
    const kind = apply(kindOf, track, []);
    if (kind !== 'audio' && kind !== 'video') return;
    apply(set.add, live, [track]);
    apply(listen, track, ['ended', () => forget(track)]);
    report(self, counts());
  };
  const watchStream = (stream) => {
    const tracks = apply(tracksOf, stream, []);
    for (let i = 0; i < tracks.length; i += 1) watch(tracks[i]);
    return stream;
  };
  const stopKind = (kind) => {
    each(live, (track) => {
      if (apply(kindOf, track, []) === kind) {
        apply(stopTrack, track, []);
        forget(track);
      }
    });
  };

  // The wraps: the only ways to a track from a device, and the ways to a copy of one.
  define(Track, 'stop', function stop() {
    apply(stopTrack, this, []);
    forget(this);
  });
  define(Track, 'clone', function clone() {
    const copy = apply(cloneTrack, this, []);
    if (apply(set.has, live, [this])) watch(copy);
    return copy;
  });
  define(MediaStream.prototype, 'clone', function clone() {
    const copy = apply(cloneStream, this, []);
    const originals = apply(tracksOf, this, []);
    const copies = apply(tracksOf, copy, []);
    for (let i = 0; i < copies.length && i < originals.length; i += 1) {
      if (apply(set.has, live, [originals[i]])) watch(copies[i]);
    }
    return copy;
  });
  if (window.MediaDevices && MediaDevices.prototype.getUserMedia) {
    const getUserMedia = MediaDevices.prototype.getUserMedia;
    define(MediaDevices.prototype, 'getUserMedia', function getUserMediaWatched(constraints) {
      return apply(then, apply(getUserMedia, this, [constraints]), [watchStream]);
    });
  }
  for (const name of ['getUserMedia', 'webkitGetUserMedia']) {
    const legacy = Navigator.prototype[name];
    if (typeof legacy !== 'function') continue;
    define(Navigator.prototype, name, function legacyWatched(constraints, success, failure) {
      return apply(legacy, this, [constraints, (stream) => {
        watchStream(stream);
        if (typeof success === 'function') success(stream);
      }, failure]);
    });
  }

  if (window === window.top) {
    // The top document keeps every document's counts and posts a change of what is live.
    const webview = window.chrome && window.chrome.webview;
    const post = webview ? apply(Function.prototype.bind, webview.postMessage, [webview]) : null;
    const documents = new Map();
    const stops = new Map();
    const mapSet = Map.prototype.set;
    const mapDelete = Map.prototype.delete;
    const mapValues = Map.prototype.values;
    const mapNext = Object.getPrototypeOf(new Map().values()).next;
    const entries = (map) => {
      const listed = [];
      const iterator = apply(mapValues, map, []);
      for (let step = apply(mapNext, iterator, []); !step.done;
        step = apply(mapNext, iterator, [])) {
        listed[listed.length] = step.value;
      }
      return listed;
    };
    let posted = '0 0';
    report = (key, counted) => {
      const audio = counted[0];
      const video = counted[1];
      if (audio === 0 && video === 0) {
        apply(mapDelete, documents, [key]);
        apply(mapDelete, stops, [key]);
      } else {
        apply(mapSet, documents, [key, [audio, video]]);
      }
      let microphone = 0;
      let camera = 0;
      const all = entries(documents);
      for (let i = 0; i < all.length; i += 1) {
        if (all[i][0] > 0) microphone = 1;
        if (all[i][1] > 0) camera = 1;
      }
      const now = microphone + ' ' + camera;
      if (now === posted || !post) return;
      posted = now;
      post('{"kind":"capture","microphone":' + microphone + ',"camera":' + camera + '}');
    };
    // Frames of the portal's origin report here, and are told to stop from here.
    define(window, stopName, Object.freeze((key, counted, stop) => {
      if (typeof stop === 'function') apply(mapSet, stops, [key, stop]);
      report(key, [Number(counted[0]) || 0, Number(counted[1]) || 0]);
    }));
    for (const kind of ['audio', 'video']) {
      apply(listen, window, [stopName + '-' + kind, () => {
        stopKind(kind);
        const all = entries(stops);
        for (let i = 0; i < all.length; i += 1) {
          try {
            all[i](kind);
          } catch (e) {
            // A frame gone since.
          }
        }
      }, true]);
    }
  } else {
    let relay = null;
    try {
      relay = window.top[stopName];
    } catch (e) {
      // A frame of another origin: it is never given a device.
    }
    if (typeof relay === 'function') {
      const stop = (kind) => stopKind(kind);
      report = (key, counted) => relay(key, counted, stop);
      // The frame's document goes, and its tracks with it.
      apply(listen, window, ['pagehide', () => relay(self, [0, 0], null)]);
    }
  }
})();
