// SPDX-License-Identifier: GPL-3.0-or-later
// The HTML5 player of exported MP4 movies. It takes over every video element
// inside a "sc-video-container" and reads two JSON attributes the page
// writer puts on it:
//   data-setup  page fit, play button, expiry date, domain lock, password
//               (the lock and the pre-set password as MD5 hex only), player
//               bar and the action at the end of the movie;
//   data-menu   the menu bar: its design and the menus with their actions
//               (Go To Scene targets as frames of the 30 fps video).
// Every check runs in the viewer's browser: it deters, it does not protect.
// Each player's state is kept in its container's data-sc-state attribute
// ("locked", "waiting", "playing", "paused", "ended"); window.scPlayers lists
// the players.
(function () {
  "use strict";

  var FPS = 30;

  // ---- MD5 of a text's UTF-8 bytes, as lower-case hex -----------------------

  var SHIFTS = [7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21];
  var SINES = [];
  for (var i = 0; i < 64; i++) SINES[i] = Math.floor(Math.abs(Math.sin(i + 1)) * 4294967296) | 0;

  function md5(text) {
    var data = new TextEncoder().encode(String(text));
    var n = data.length;
    var words = new Int32Array((((n + 8) >> 6) + 1) * 16);
    for (var i = 0; i < n; i++) words[i >> 2] |= data[i] << ((i % 4) * 8);
    words[n >> 2] |= 0x80 << ((n % 4) * 8);
    words[words.length - 2] = n * 8;
    words[words.length - 1] = Math.floor(n / 536870912);
    var h = [0x67452301, 0xefcdab89 | 0, 0x98badcfe | 0, 0x10325476];
    for (var off = 0; off < words.length; off += 16) {
      var a = h[0], b = h[1], c = h[2], d = h[3];
      for (var j = 0; j < 64; j++) {
        var f, g;
        if (j < 16) {
          f = (b & c) | (~b & d);
          g = j;
        } else if (j < 32) {
          f = (d & b) | (~d & c);
          g = (5 * j + 1) % 16;
        } else if (j < 48) {
          f = b ^ c ^ d;
          g = (3 * j + 5) % 16;
        } else {
          f = c ^ (b | ~d);
          g = (7 * j) % 16;
        }
        var x = (a + f + SINES[j] + words[off + g]) | 0;
        var s = SHIFTS[(j >> 4) * 4 + (j % 4)];
        a = d;
        d = c;
        c = b;
        b = (b + ((x << s) | (x >>> (32 - s)))) | 0;
      }
      h[0] = (h[0] + a) | 0;
      h[1] = (h[1] + b) | 0;
      h[2] = (h[2] + c) | 0;
      h[3] = (h[3] + d) | 0;
    }
    var out = "";
    for (var k = 0; k < 16; k++) out += ("0" + ((h[k >> 2] >>> ((k % 4) * 8)) & 255).toString(16)).slice(-2);
    return out;
  }

  // ---- addresses ---------------------------------------------------------------

  // Only http, https and mailto addresses and relative ones are opened.
  function cleanUrl(url) {
    return String(url == null ? "" : url).replace(/[\t\r\n]/g, "").trim();
  }

  function isSafeUrl(url) {
    var u = cleanUrl(url);
    if (!u || /[\u0000-\u001f]/.test(u)) return false;
    var m = /^([^\/?#:]*):/.exec(u);
    return !m || /^(https?|mailto)$/i.test(m[1]);
  }

  var WINDOWS = ["_self", "_blank", "_parent", "_top"];

  function openUrl(url, target) {
    if (!isSafeUrl(url)) return false;
    var name = WINDOWS.indexOf(target) >= 0 ? target : "_blank";
    if (name === "_self") window.location.href = cleanUrl(url);
    else if (name === "_parent" || name === "_top") window[name.slice(1)].location.href = cleanUrl(url);
    else window.open(cleanUrl(url), "_blank");
    return true;
  }

  function runScript(text) {
    try {
      new Function(String(text || ""))();
    } catch (e) {
      if (window.console) console.error(e);
    }
  }

  // ---- small DOM helpers ---------------------------------------------------------

  function el(tag, className, parent) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (parent) parent.appendChild(e);
    return e;
  }

  function button(className, title, parent, action) {
    var b = el("button", "sc-button " + className, parent);
    b.type = "button";
    b.title = title;
    b.addEventListener("click", function (ev) {
      ev.stopPropagation();
      action();
    });
    return b;
  }

  function readJson(video, name) {
    try {
      return JSON.parse(video.getAttribute(name) || "null") || {};
    } catch (e) {
      if (window.console) console.error("html5sc: " + name + " is not JSON");
      return {};
    }
  }

  function clock(seconds) {
    var s = Math.max(0, Math.floor(seconds || 0));
    return Math.floor(s / 60) + ":" + ("0" + (s % 60)).slice(-2);
  }

  // ---- protections -----------------------------------------------------------------

  function expired(expire) {
    var dayAfter = new Date(expire.year, expire.month, expire.day + 1);
    return new Date().getTime() >= dayAfter.getTime();
  }

  // The page's host and the domains above it, as the lock's key is made.
  function hostKeys() {
    var keys = [];
    [window.location.host, window.location.hostname].forEach(function (host) {
      var h = String(host || "").toLowerCase().split("www.").join("");
      while (h && keys.indexOf(h) < 0) {
        keys.push(h);
        var dot = h.indexOf(".");
        if (dot < 0 || /^[0-9.:]+$/.test(h)) break;
        h = h.slice(dot + 1);
        if (h.indexOf(".") < 0) break;
      }
    });
    return keys;
  }

  function domainAllowed(lock) {
    return hostKeys().some(function (key) {
      return md5(key) === lock;
    });
  }

  // ---- the player ----------------------------------------------------------------

  function Player(video) {
    this.video = video;
    this.setup = readJson(video, "data-setup");
    this.menu = readJson(video, "data-menu");
    this.root = video.parentNode;
    this.build();
    this.protect();
  }

  Player.prototype.setState = function (state) {
    this.state = state;
    this.root.setAttribute("data-sc-state", state);
    if (this.playButton) this.playButton.classList.toggle("sc-pause", state === "playing");
  };

  Player.prototype.build = function () {
    var self = this;
    var setup = this.setup;
    var bar = setup.playerbar || {};
    var video = this.video;
    var root = this.root;
    root.classList.add("sc-player");
    if (setup.fittobrowser) {
      root.classList.add("sc-fit");
      document.documentElement.classList.add("sc-fit-page");
    } else {
      root.style.width = video.getAttribute("width") + "px";
    }
    video.controls = false;
    video.removeAttribute("controls");
    video.preload = "auto";
    root.removeChild(video);

    if (this.menu.items && this.menu.items.length) this.buildMenu(el("div", "sc-menubar", root));
    var barOnTop = !!bar.aligntop;
    var hasBar = bar.style && bar.style !== "(none)";
    if (hasBar && barOnTop) this.buildBar(el("div", "sc-bar", root));
    this.stage = el("div", "sc-stage", root);
    this.stage.appendChild(video);
    if (hasBar && !barOnTop) this.buildBar(el("div", "sc-bar", root));

    this.overlay = el("div", "sc-overlay", this.stage);
    this.bigButton = button("sc-big", "Play", this.overlay, function () {
      self.play();
    });
    this.message = el("div", "sc-message", this.overlay);
    video.addEventListener("click", function () {
      if (self.state === "playing") self.video.pause();
      else if (self.state !== "locked") self.play();
    });
    video.addEventListener("play", function () {
      self.overlay.hidden = true;
      self.setState("playing");
    });
    video.addEventListener("pause", function () {
      if (!video.ended && self.state === "playing") self.setState("paused");
    });
    video.addEventListener("ended", function () {
      self.ended();
    });
    video.addEventListener("timeupdate", function () {
      self.showTime();
    });
    video.addEventListener("loadedmetadata", function () {
      self.showTime();
    });
  };

  Player.prototype.buildBar = function (bar) {
    var self = this;
    var options = this.setup.playerbar || {};
    bar.classList.add("sc-bar-" + String(options.style).replace(/[^a-z0-9_-]/g, ""));
    if (options.enlarge) bar.classList.add("sc-bar-large");
    this.playButton = button("sc-play", "Play / Pause", bar, function () {
      if (self.state === "playing") self.video.pause();
      else self.play();
    });
    this.time = el("span", "sc-time", bar);
    this.track = el("div", "sc-track", bar);
    this.progress = el("div", "sc-progress", this.track);
    this.track.addEventListener("click", function (ev) {
      var box = self.track.getBoundingClientRect();
      if (self.state === "locked" || !self.video.duration || box.width <= 0) return;
      self.video.currentTime = ((ev.clientX - box.left) / box.width) * self.video.duration;
    });
    if (options.caption) {
      var caption = el(options.captionurl ? "a" : "span", "sc-caption", bar);
      caption.textContent = options.caption;
      if (options.captionurl && isSafeUrl(options.captionurl)) {
        caption.href = cleanUrl(options.captionurl);
        caption.target = "_blank";
        caption.rel = "noopener";
      }
    }
    if (options.fullscreen)
      button("sc-fullscreen", "Full screen", bar, function () {
        if (document.fullscreenElement) document.exitFullscreen();
        else if (self.root.requestFullscreen) self.root.requestFullscreen();
      });
    if (options.about) {
      this.about = this.buildAbout(options.about_options || {});
      button("sc-info", "Information", bar, function () {
        self.about.hidden = !self.about.hidden;
      });
    }
  };

  Player.prototype.buildAbout = function (about) {
    var panel = el("div", "sc-about", this.root);
    panel.hidden = true;
    [
      ["Author", about.author, ""],
      ["Company", about.company, ""],
      ["E-mail", about.email, "mailto:"],
      ["Web site", about.website, ""],
    ].forEach(function (row) {
      if (!row[1]) return;
      var line = el("div", "sc-about-line", panel);
      el("span", "sc-about-label", line).textContent = row[0] + ": ";
      var link = row[2] + row[1];
      var value = el(isSafeUrl(link) && (row[2] || /^https?:/i.test(link)) ? "a" : "span", "", line);
      value.textContent = row[1];
      if (value.tagName === "A") {
        value.href = cleanUrl(link);
        value.target = "_blank";
        value.rel = "noopener";
      }
    });
    return panel;
  };

  Player.prototype.buildMenu = function (menubar) {
    var self = this;
    var design = this.menu.design || {};
    var colours = design.menu || {};
    var sub = design.submenu || {};
    var selected = design.selected || {};
    var style = menubar.style;
    if (design.font) style.fontFamily = "\"" + design.font + "\", sans-serif";
    if (design.size > 0) style.fontSize = design.size + "px";
    style.setProperty("--sc-menu-text", colours.text || "");
    style.setProperty("--sc-menu-bg1", colours.bg1 || "");
    style.setProperty("--sc-menu-bg2", colours.bg2 || "");
    style.setProperty("--sc-menu-spacer", colours.spacer || "");
    style.setProperty("--sc-sub-text", sub.text || "");
    style.setProperty("--sc-sub-bg", sub.bg || "");
    style.setProperty("--sc-sub-spacer", sub.spacer || "");
    style.setProperty("--sc-sub-opacity", sub.opacity > 0 ? String(Math.min(100, sub.opacity) / 100) : "1");
    style.setProperty("--sc-sel-text", selected.text || "");
    style.setProperty("--sc-sel-bg", selected.bg || "");
    var open = null;
    var close = function () {
      if (open) open.classList.remove("sc-open");
      open = null;
    };
    document.addEventListener("click", close);
    this.menu.items.forEach(function (item) {
      var menu = el("div", "sc-menu", menubar);
      el("span", "sc-menu-caption", menu).textContent = item.caption || "";
      var list = item.submenu || [];
      if (list.length) {
        var box = el("div", "sc-submenu", menu);
        list.forEach(function (entry) {
          var row = el("div", "sc-menu-item", box);
          row.textContent = entry.caption || "";
          row.addEventListener("click", function (ev) {
            ev.stopPropagation();
            close();
            self.menuAction(entry);
          });
        });
      }
      menu.addEventListener("click", function (ev) {
        ev.stopPropagation();
        var wasOpen = open === menu;
        close();
        if (list.length && !wasOpen) {
          menu.classList.add("sc-open");
          open = menu;
        } else if (!list.length) {
          self.menuAction(item);
        }
      });
    });
  };

  // Menu action codes: 1 Go To Scene, 2 Go To Movie, 3 Go To URL, 4 Run EXE
  // (no browser runs programs), 5 Send E-mail, 6 Close Movie, 7 JavaScript.
  Player.prototype.menuAction = function (entry) {
    var a = entry.parama || "";
    switch (entry.action) {
      case 1:
        if (this.state === "locked") return;
        var frame = parseInt(a, 10);
        this.video.currentTime = frame > 1 ? (frame - 1) / FPS : 0;
        this.play();
        break;
      case 2:
        openUrl(a, "_self");
        break;
      case 3:
        openUrl(a, WINDOWS[parseInt(entry.paramb, 10)] || "_top");
        break;
      case 5:
        if (cleanUrl(a)) openUrl(/^mailto:/i.test(cleanUrl(a)) ? a : "mailto:" + cleanUrl(a), "_self");
        break;
      case 6:
        window.close();
        break;
      case 7:
        runScript(a);
        break;
    }
  };

  Player.prototype.showTime = function () {
    var v = this.video;
    if (this.time) this.time.textContent = clock(v.currentTime) + " / " + clock(v.duration);
    if (this.progress) this.progress.style.width = (v.duration ? (100 * v.currentTime) / v.duration : 0) + "%";
  };

  // Shows a message over the stage; the movie stays locked.
  Player.prototype.lock = function (text) {
    this.video.pause();
    this.setState("locked");
    this.overlay.hidden = false;
    this.bigButton.hidden = true;
    this.message.hidden = false;
    this.message.textContent = text || "";
    return false;
  };

  // A failed check shows its text (action 0) or opens its address (action 1).
  Player.prototype.refuse = function (check) {
    this.lock(check.action === 1 ? "" : check.text);
    if (check.action === 1) openUrl(check.url, "_self");
  };

  Player.prototype.protect = function () {
    var setup = this.setup;
    this.setState("locked");
    this.overlay.hidden = false;
    this.bigButton.hidden = true;
    this.message.hidden = true;
    if (setup.expire && setup.expire.enabled && expired(setup.expire)) return this.refuse(setup.expire);
    if (setup.domain && setup.domain.lock && setup.domain.lock !== "no" && !domainAllowed(setup.domain.lock))
      return this.refuse(setup.domain);
    if (setup.password && setup.password.enabled) return this.askPassword(setup.password);
    this.start();
  };

  Player.prototype.askPassword = function (password) {
    var self = this;
    var server = password.type === 1;
    var script = password.serverscript || {};
    var form = el("form", "sc-login", this.overlay);
    var field = function (label, type, name) {
      var row = el("label", "", form);
      el("span", "", row).textContent = label;
      var input = el("input", "", row);
      input.type = type;
      input.name = name;
      return input;
    };
    var user = server && script.askusername ? field("User Name", "text", "username") : null;
    var pass = field("Password", "password", "password");
    var submit = el("button", "sc-continue", form);
    submit.type = "submit";
    submit.textContent = "Continue";
    var say = el("div", "sc-login-message", form);
    var busy = false;
    var admit = function () {
      self.overlay.removeChild(form);
      self.start();
    };
    form.addEventListener("submit", function (ev) {
      ev.preventDefault();
      if (busy) return;
      if (!server) {
        if (md5(pass.value) === (password.preset || {}).value) admit();
        else say.textContent = "Wrong password";
        return;
      }
      if (user && !user.value.trim()) {
        say.textContent = "Please enter your user name";
        return;
      }
      var url = cleanUrl(script.url);
      var m = /^([^\/?#:]*):/.exec(url);
      if (!url || (m && !/^https?$/i.test(m[1]))) {
        say.textContent = "Cannot connect";
        return;
      }
      var fields = new URLSearchParams({ username: user ? user.value : "", password: pass.value });
      var request =
        script.method === "get"
          ? fetch(url + (url.indexOf("?") < 0 ? "?" : "&") + fields.toString())
          : fetch(url, { method: "POST", body: fields });
      busy = true;
      say.textContent = "Connecting...";
      request
        .then(function (r) {
          return r.ok ? r.text() : Promise.reject(new Error("HTTP " + r.status));
        })
        .then(function (answer) {
          busy = false;
          if (["1", "ok", "true", "yes"].indexOf(answer.trim().toLowerCase()) >= 0) admit();
          else say.textContent = "Wrong user name or password";
        })
        .catch(function () {
          busy = false;
          say.textContent = "Cannot connect";
        });
    });
    pass.focus();
  };

  // The checks passed: the play button, or straight on.
  Player.prototype.start = function () {
    this.message.hidden = true;
    if (this.setup.showplaybutton) return this.wait("sc-big");
    this.play();
  };

  Player.prototype.wait = function (kind) {
    this.setState("waiting");
    this.overlay.hidden = false;
    this.bigButton.hidden = false;
    this.bigButton.className = "sc-button " + kind;
  };

  Player.prototype.play = function () {
    var self = this;
    if (this.state === "locked" && this.overlay.querySelector(".sc-login")) return;
    if (this.video.ended) this.video.currentTime = 0;
    this.overlay.hidden = true;
    var started = this.video.play();
    // A browser that refuses to start by itself waits for a click.
    if (started && started.catch)
      started.catch(function () {
        if (self.video.paused) self.wait("sc-big");
      });
  };

  // At-end action codes: 0 Stop, 1 Loop, 2 Close, 3 Go To URL, 4 Run EXE (no
  // browser runs programs), 5 Go To Movie, 6 Execute JavaScript.
  Player.prototype.ended = function () {
    var end = this.setup.atend || {};
    this.setState("ended");
    switch (end.action) {
      case 1:
        this.video.currentTime = 0;
        this.play();
        return;
      case 2:
        window.close();
        break;
      case 3:
        openUrl(end.parama, WINDOWS[end.paramb] || "_blank");
        break;
      case 5:
        openUrl(end.parama, "_self");
        break;
      case 6:
        runScript(end.parama);
        break;
    }
    if (end.replaybutton) this.wait("sc-big sc-replay");
    this.setState("ended");
  };

  function init() {
    var videos = document.querySelectorAll(".sc-video-container > video");
    window.scPlayers = window.scPlayers || [];
    for (var i = 0; i < videos.length; i++) window.scPlayers.push(new Player(videos[i]));
  }

  window.scMd5 = md5;
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", init);
  else init();
})();
