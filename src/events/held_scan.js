(function () {
  // Lists the papers whose answers the portal keeps in this page's local storage, one key
  // "cbt-held-{id}" per paper, and tells the host. The host puts the reason in below.
  var prefix = 'cbt-held-';
  var ids = [];
  try {
    var storage = window.localStorage;
    for (var i = 0; i < storage.length; i++) {
      var key = storage.key(i);
      if (typeof key === 'string' && key.slice(0, prefix.length) === prefix) {
        ids.push(key.slice(prefix.length));
      }
    }
  } catch (error) {
    // Storage that cannot be read: report what was found so far.
  }
  window.ipc.postMessage(JSON.stringify({ kind: 'held', ids: ids, reason: "__REASON__" }));
})();
