// SPDX-License-Identifier: GPL-3.0-or-later
// The page side of the player host: creates the player, reports what the
// movie does to the host over the web channel, and answers the host's
// calls. The host reaches this file only through window.__sc.
"use strict";
(function () {
  const base = location.href.replace(/[^/]*$/, "");

  // The engine's fetch does not serve custom URL schemes; the player loads
  // its code and the movie through fetch, so those requests go through
  // XMLHttpRequest, which does.
  const nativeFetch = window.fetch.bind(window);
  window.fetch = function (input, init) {
    const url = String(typeof input === "string" ? input : (input && input.url) || input);
    const absolute = new URL(url, location.href).href;
    if (!absolute.startsWith("scplayer:")) return nativeFetch(input, init);
    return new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open("GET", absolute);
      request.responseType = "arraybuffer";
      request.onload = () => {
        const response = new Response(request.status === 204 ? null : request.response, {
          status: request.status || 200,
          headers: { "Content-Type": request.getResponseHeader("Content-Type") || "" },
        });
        Object.defineProperty(response, "url", { value: absolute });
        resolve(response);
      };
      request.onerror = () => reject(new TypeError("Failed to fetch " + absolute));
      request.send();
    });
  };

  let bridge = null;
  const queued = [];
  function tell(method, ...args) {
    if (bridge) bridge[method](...args);
    else queued.push([method, args]);
  }
  window.RufflePlayer = window.RufflePlayer || {};
  // Ready once the channel is open and every script of the page ran.
  let channelOpen = false;
  function readyWhenBoth() {
    if (channelOpen && document.readyState !== "loading") bridge.pageReady();
  }
  new QWebChannel(qt.webChannelTransport, (channel) => {
    bridge = channel.objects.host;
    for (const [method, args] of queued.splice(0)) bridge[method](...args);
    channelOpen = true;
    readyWhenBoth();
  });
  document.addEventListener("DOMContentLoaded", readyWhenBoth);

  window.addEventListener("error", (e) => tell("scriptError", String(e.message || e)));
  window.addEventListener("unhandledrejection", (e) => tell("scriptError", String(e.reason && e.reason.stack || e.reason)));

  let player = null;
  let serial = 0;

  // A page function the movie calls through ExternalInterface: answered at
  // once by the host through a synchronous request.
  function hostFunction(name) {
    return function (...args) {
      const request = new XMLHttpRequest();
      const data = encodeURIComponent(JSON.stringify({ name, args }));
      request.open("GET", base + "call?d=" + data, false);
      try {
        request.send();
      } catch (e) {
        return undefined;
      }
      if (request.status !== 200 || !request.responseText) return undefined;
      const answer = JSON.parse(request.responseText);
      return answer.undefined ? undefined : answer.value;
    };
  }

  window.__sc = {
    load(config) {
      const mine = ++serial;
      if (player) player.remove();
      player = window.RufflePlayer.newest().createPlayer();
      player.id = "player";
      document.body.appendChild(player);
      const api = player.ruffle();
      // When the movie started, in the page's clock; 0 until then.
      let startStamp = 0;
      api.addFSCommandHandler((command, args) => {
        const at = startStamp ? performance.now() - startStamp : -1;
        tell("fsCommand", String(command), args === undefined ? "" : String(args), at);
        return true;
      });
      player.addEventListener("loadeddata", () => {
        if (mine !== serial) return;
        startStamp = performance.now();
        const metadata = JSON.parse(JSON.stringify(api.metadata || {}));
        metadata.scStartStamp = startStamp;
        tell("movieLoaded", JSON.stringify(metadata));
      });
      api.load(config).catch((e) => {
        if (mine === serial) tell("movieFailed", String(e && e.message || e));
      });
      return true;
    },
    unload() {
      ++serial;
      if (player) player.remove();
      player = null;
      return true;
    },
    play() {
      if (player) player.ruffle().resume();
      return !!player;
    },
    pause() {
      if (player) player.ruffle().suspend();
      return !!player;
    },
    isPlaying() {
      return !!player && !player.ruffle().suspended;
    },
    // Calls a function the movie registered with ExternalInterface.
    callback(name, args) {
      if (!player || typeof player[name] !== "function") return JSON.stringify({ ok: false, error: "no such function" });
      try {
        const value = player.ruffle().callExternalInterface(name, ...args);
        return JSON.stringify({ ok: true, undefined: value === undefined, value: value === undefined ? null : value });
      } catch (e) {
        return JSON.stringify({ ok: false, error: String(e && e.message || e) });
      }
    },
    expose(name) {
      window[name] = hostFunction(name);
      return true;
    },
  };
})();
