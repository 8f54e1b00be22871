(function () {
  // Asks the portal this page came from for its record of the current program version and
  // hands the record's data to the host. Every failure is swallowed.
  try {
    fetch('/api/backend/public/downloads/offline-cbt/latest', { cache: 'no-store' })
      .then(function (response) { return response.ok ? response.json() : null; })
      .then(function (record) {
        if (record && record.data) {
          window.ipc.postMessage(JSON.stringify({ kind: 'latest', data: record.data }));
        }
      })
      .catch(function () {});
  } catch (error) {
    // No fetch in this page: nothing to report.
  }
})();
