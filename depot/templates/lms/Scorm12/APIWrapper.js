// Finds the SCORM 1.2 run-time ("API" object) that the learning management
// system offers in a window above this page, and reports the lesson through
// it: started when the page loads, completed when the movie reaches its end.
var scLms = (function () {
  var api = null;
  var open = false;

  // The run-time is the "API" property of this window, of one of its
  // parents, or of the window that opened it (and its parents).
  function search(win) {
    for (var depth = 0; win && depth < 16; depth++) {
      try {
        if (win.API) return win.API;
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
    open = String(api.LMSInitialize("")) === "true";
    if (open) {
      var status = String(api.LMSGetValue("cmi.core.lesson_status"));
      if (status === "not attempted" || status === "") api.LMSSetValue("cmi.core.lesson_status", "incomplete");
      api.LMSCommit("");
    }
    return open;
  }

  function complete() {
    if (!open && !start()) return false;
    api.LMSSetValue("cmi.core.lesson_status", "completed");
    return String(api.LMSCommit("")) === "true";
  }

  function finish() {
    if (!open) return false;
    open = false;
    return String(api.LMSFinish("")) === "true";
  }

  return { find: find, start: start, complete: complete, finish: finish };
})();
