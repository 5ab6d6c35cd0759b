// Finds the SCORM 2004 run-time ("API_1484_11" object) that the learning
// management system offers in a window above this page, and reports the
// attempt through it: started when the page loads, completed when the movie
// reaches its end.
var scLms = (function () {
  var api = null;
  var open = false;

  // The run-time is the "API_1484_11" property of this window, of one of its
  // parents, or of the window that opened it (and its parents).
  function search(win) {
    for (var depth = 0; win && depth < 16; depth++) {
      try {
        if (win.API_1484_11) return win.API_1484_11;
      } catch (e) {
        // A window of another origin cannot be searched.
      }
      if (!win.parent || win.parent === win) break;
      win = win.parent;
    }
    return null;
  }

  function find() {
    if (api) return api;
    api = search(window);
    if (!api && window.opener) api = search(window.opener);
    return api;
  }

  function start() {
    if (open || !find()) return false;
    open = String(api.Initialize("")) === "true";
    if (open) {
      var status = String(api.GetValue("cmi.completion_status"));
      if (status === "not attempted" || status === "unknown" || status === "")
        api.SetValue("cmi.completion_status", "incomplete");
      api.Commit("");
    }
    return open;
  }

  function complete() {
    if (!open && !start()) return false;
    api.SetValue("cmi.completion_status", "completed");
    return String(api.Commit("")) === "true";
  }

  function finish() {
    if (!open) return false;
    open = false;
    return String(api.Terminate("")) === "true";
  }

  return { find: find, start: start, complete: complete, finish: finish };
})();
