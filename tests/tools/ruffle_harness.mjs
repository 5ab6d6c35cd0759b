// SPDX-License-Identifier: GPL-3.0-or-later
//
// Plays SWF movies in the Ruffle web player inside headless Chromium and
// reports what happened as JSON, so tests can check movies in a real player.
//
// Usage (Node 20):
//   node --experimental-websocket ruffle_harness.mjs JOB.json   one job, one answer
//   node --experimental-websocket ruffle_harness.mjs --serve    one job per stdin line,
//                                                               one answer per stdout line
// In --serve mode Chromium starts once and serves every job until stdin ends.
//
// A job:
//   {
//     "ruffle": "folder of the @ruffle-rs/ruffle package" (default $SC_RUFFLE_DIR),
//     "chromium": "/usr/bin/chromium" (default $SC_CHROMIUM or /usr/bin/chromium),
//     "parallel": 4,                    pages that play at the same time
//     "movies": [ MOVIE, ... ]          or the fields of one MOVIE at the top level
//   }
// A MOVIE:
//   {
//     "swf": "file.swf",
//     "width": W, "height": H,          page size in CSS pixels (default: the stage size)
//     "timeoutMs": 20000,               limit of the load and of each waiting step
//     "settleMs": 300,                  time the movie plays after loading, before the steps
//     "folder": "dir",                  files served beside the movie (its relative loads)
//     "externals": {"fn": value},       page functions the movie can ExternalInterface.call;
//                                       each records its call and answers its value
//     "pageScript": "js",               more page script, run before the player exists
//     "config": {...},                  extra Ruffle configuration
//     "steps": [ STEP, ... ]
//   }
// A STEP (each answers one entry of "steps" in the result, in order):
//   {"wait": ms}
//   {"waitFrames": n}                   n frames at the movie's frame rate
//   {"call": "fn", "args": [...]}       an ExternalInterface callback of the movie;
//                                       waits (up to timeoutMs) until the movie registered it
//                                       -> {"value": answer} or {"error": text}
//   {"waitCall": "fn", "args": [...], "until": v | "atLeast": n, "timeoutMs": ms}
//                                       calls until the answer equals v (or is >= n)
//                                       -> {"ok": bool, "value": last answer, "calls": count}
//   {"waitFSCommand": "command", "timeoutMs": ms}
//                                       -> {"ok": bool, "args": its arguments}
//   {"screenshot": "out.png"}           the page as a PNG file -> {"file", "width", "height"}
//   {"pixels": [[x, y], ...]}           colours at stage points -> {"pixels": [[r, g, b, a], ...]}
//   {"eval": "js expression"}           -> {"value": result} or {"error": text}
//   {"click": [x, y]}                   the mouse moves to the stage point and clicks there
//   {"type": "text"}                    types the characters on the keyboard
//   {"key": "Enter" | "Tab"}            presses and releases the key
// The answer:
//   {"ok": bool, "error": "harness failure", "movies": [RESULT, ...]}
// A RESULT:
//   {"swf", "loaded": bool, "metadata": {...Ruffle's movie metadata},
//    "errors": [text...]                console errors, Ruffle's ERROR lines (uncaught AVM
//                                       errors among them), uncaught page exceptions, failed
//                                       loads and player panics
//    "warnings": [text...]              console warnings and Ruffle's WARN lines
//    "console": [{"type", "text"}...],  every console message
//    "fscommands": [{"command", "args", "timeMs"}...],
//    "externalCalls": [{"name", "args"}...],
//    "steps": [...], "error": "why the movie could not be run" (empty when it ran),
//    "loadMs", "totalMs": how long loading and the whole movie took}

import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

// ---- SWF header -------------------------------------------------------------

// Stage size (pixels) and frame rate from a movie's header.
function readSwfHeader(file) {
  const data = fs.readFileSync(file);
  const sig = data.subarray(0, 3).toString("latin1");
  let body;
  if (sig === "FWS") body = data.subarray(8);
  else if (sig === "CWS") body = zlib.inflateSync(data.subarray(8), { finishFlush: zlib.constants.Z_SYNC_FLUSH });
  else throw new Error(`${file}: not a SWF movie (${JSON.stringify(sig)})`);
  const nbits = body[0] >> 3;
  let bit = 5;
  const read = () => {
    let v = 0;
    for (let i = 0; i < nbits; ++i, ++bit) v = (v << 1) | ((body[bit >> 3] >> (7 - (bit & 7))) & 1);
    if (nbits > 0 && v & (1 << (nbits - 1))) v -= 1 << nbits;
    return v;
  };
  const xMin = read(), xMax = read(), yMin = read(), yMax = read();
  const rateAt = Math.ceil(bit / 8);
  const frameRate = body[rateAt + 1] + body[rateAt] / 256;
  return {
    width: Math.max(1, Math.round((xMax - xMin) / 20)),
    height: Math.max(1, Math.round((yMax - yMin) / 20)),
    frameRate: frameRate > 0 ? frameRate : 30,
  };
}

// ---- PNG decoding (Chromium's screenshots: 8-bit RGB or RGBA) ---------------

function decodePng(buf) {
  if (buf.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG");
  let off = 8, width = 0, height = 0, depth = 0, type = 0, interlace = 0;
  const idat = [];
  while (off + 8 <= buf.length) {
    const len = buf.readUInt32BE(off);
    const kind = buf.subarray(off + 4, off + 8).toString("latin1");
    const chunk = buf.subarray(off + 8, off + 8 + len);
    if (kind === "IHDR") {
      width = chunk.readUInt32BE(0);
      height = chunk.readUInt32BE(4);
      depth = chunk[8];
      type = chunk[9];
      interlace = chunk[12];
    } else if (kind === "IDAT") idat.push(chunk);
    else if (kind === "IEND") break;
    off += 12 + len;
  }
  const channels = { 2: 3, 6: 4 }[type];
  if (depth !== 8 || !channels || interlace) throw new Error(`unsupported PNG (depth ${depth}, type ${type})`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + p) & 255;
    }
    for (let x = 0; x < width; ++x) {
      const s = x * channels, d = (y * width + x) * 4;
      out[d] = line[s];
      out[d + 1] = line[s + 1];
      out[d + 2] = line[s + 2];
      out[d + 3] = channels === 4 ? line[s + 3] : 255;
    }
    prev = line;
  }
  return { width, height, rgba: out };
}

// ---- The page server ----------------------------------------------------------

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".map": "application/json",
  ".json": "application/json",
  ".swf": "application/x-shockwave-flash",
  ".css": "text/css",
  ".png": "image/png",
  ".mp4": "video/mp4",
};

// Serves only what was registered: the files of the Ruffle folder by plain name,
// and each movie's page and SWF under a number.
export class PageServer {
  constructor() {
    this.routes = new Map();
    this.server = http.createServer((req, res) => this.answer(req, res));
  }

  async start() {
    await new Promise((resolve, reject) => {
      this.server.once("error", reject);
      this.server.listen(0, "127.0.0.1", resolve);
    });
    this.origin = `http://127.0.0.1:${this.server.address().port}`;
  }

  stop() {
    this.server.close();
    this.server.closeAllConnections?.();
  }

  setRuffle(dir) {
    for (const key of [...this.routes.keys()]) if (key.startsWith("/ruffle/")) this.routes.delete(key);
    for (const name of fs.readdirSync(dir)) {
      const file = path.join(dir, name);
      if (fs.statSync(file).isFile()) this.routes.set(`/ruffle/${name}`, { file });
    }
  }

  add(route, entry) {
    this.routes.set(route, entry);
  }

  remove(route) {
    this.routes.delete(route);
  }

  answer(req, res) {
    const url = new URL(req.url, this.origin);
    const entry = this.routes.get(decodeURIComponent(url.pathname));
    if (url.pathname === "/favicon.ico") {
      res.writeHead(204);
      res.end();
      return;
    }
    if (!entry) {
      res.writeHead(404, { "Content-Type": "text/plain" });
      res.end("not found");
      return;
    }
    const type = contentTypes[path.extname(url.pathname)] || "application/octet-stream";
    // Byte ranges, which a video element asks for to seek.
    const send = (body) => {
      const headers = { "Content-Type": type, "Cache-Control": "no-store", "Accept-Ranges": "bytes" };
      const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range || "");
      if (range && (range[1] || range[2])) {
        const last = body.length - 1;
        const start = range[1] ? Number(range[1]) : Math.max(0, body.length - Number(range[2]));
        const end = range[1] && range[2] ? Math.min(Number(range[2]), last) : last;
        if (start > end) {
          res.writeHead(416, { "Content-Range": `bytes */${body.length}` });
          res.end();
          return;
        }
        res.writeHead(206, { ...headers, "Content-Range": `bytes ${start}-${end}/${body.length}`, "Content-Length": end - start + 1 });
        res.end(body.subarray(start, end + 1));
        return;
      }
      res.writeHead(200, { ...headers, "Content-Length": body.length });
      res.end(body);
    };
    if (entry.body !== undefined) send(Buffer.from(entry.body));
    else
      fs.readFile(entry.file, (err, body) => {
        if (err) {
          res.writeHead(500);
          res.end(String(err));
        } else send(body);
      });
  }
}

// ---- Chromium over the DevTools protocol ------------------------------------

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class Browser {
  constructor(executable) {
    this.executable = executable;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Map(); // sessionId -> handler(method, params)
  }

  async start() {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), "sc-ruffle-"));
    const args = [
      "--headless=new",
      "--remote-debugging-port=0",
      `--user-data-dir=${this.profile}`,
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-extensions",
      "--disable-background-networking",
      "--disable-background-timer-throttling",
      "--disable-renderer-backgrounding",
      "--disable-backgrounding-occluded-windows",
      "--autoplay-policy=no-user-gesture-required",
      "--mute-audio",
      "--window-size=800,600",
      "about:blank",
    ];
    // Chromium's sandbox cannot run as root; everyone else keeps it.
    if (process.getuid && process.getuid() === 0) args.unshift("--no-sandbox");
    this.proc = spawn(this.executable, args, { stdio: ["ignore", "ignore", "pipe"] });
    const endpoint = await new Promise((resolve, reject) => {
      let text = "";
      const timer = setTimeout(() => reject(new Error("chromium did not open its DevTools port:\n" + text)), 30000);
      this.proc.once("error", (e) => {
        clearTimeout(timer);
        reject(e);
      });
      this.proc.once("exit", (code) => {
        clearTimeout(timer);
        reject(new Error(`chromium ended (code ${code}):\n${text}`));
      });
      this.proc.stderr.on("data", (d) => {
        text += d.toString();
        const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
        if (m) {
          clearTimeout(timer);
          resolve(m[1]);
        }
      });
    });
    this.proc.stderr.resume();
    this.proc.removeAllListeners("exit");
    this.proc.on("exit", () => {
      this.proc = null;
      for (const { reject } of this.pending.values()) reject(new Error("chromium ended"));
      this.pending.clear();
    });
    this.ws = new WebSocket(endpoint);
    await new Promise((resolve, reject) => {
      this.ws.onopen = resolve;
      this.ws.onerror = () => reject(new Error("cannot connect to " + endpoint));
    });
    this.ws.onmessage = (ev) => this.dispatch(JSON.parse(ev.data));
  }

  dispatch(msg) {
    if (msg.id !== undefined) {
      const p = this.pending.get(msg.id);
      if (!p) return;
      this.pending.delete(msg.id);
      if (msg.error) p.reject(new Error(`${p.method}: ${msg.error.message}`));
      else p.resolve(msg.result);
    } else if (msg.method) {
      const handler = this.listeners.get(msg.sessionId || "");
      if (handler) handler(msg.method, msg.params);
    }
  }

  send(method, params = {}, sessionId = undefined) {
    if (!this.proc) return Promise.reject(new Error("chromium is not running"));
    const id = this.nextId++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.ws.send(JSON.stringify(msg));
    });
  }

  // Ends Chromium and removes its profile once it is gone.
  async stop() {
    const proc = this.proc;
    if (proc) {
      const gone = new Promise((r) => proc.once("exit", r));
      // A polite close lets Chromium end its helper processes and let go of the profile.
      this.send("Browser.close").catch(() => {});
      if ((await Promise.race([gone.then(() => true), sleep(3000)])) !== true) {
        proc.kill("SIGKILL");
        await Promise.race([gone, sleep(3000)]);
      }
    }
    this.proc = null;
    try {
      this.ws?.close();
    } catch {}
    if (this.profile) {
      fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
      this.profile = null;
    }
  }

  // Last resort at process exit: nothing asynchronous runs any more.
  kill() {
    if (this.proc) this.proc.kill("SIGKILL");
  }
}

// Paths of the regular files below a folder, relative and with "/"; links
// are not followed.
export function filesBelow(folder, prefix = "") {
  const out = [];
  for (const entry of fs.readdirSync(path.join(folder, prefix), { withFileTypes: true })) {
    const rel = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) out.push(...filesBelow(folder, rel));
    else if (entry.isFile()) out.push(rel);
  }
  return out;
}

// Turns on the page's events and gives it its size in CSS pixels.
export async function preparePage(send, size) {
  await send("Runtime.enable");
  await send("Log.enable");
  await send("Page.enable");
  await send("Emulation.setDeviceMetricsOverride", {
    width: size.width,
    height: size.height,
    deviceScaleFactor: 1,
    mobile: false,
  });
}

// A function that evaluates an expression in the page and answers its value
// (awaiting a promise); an exception in the page throws.
export function evaluator(send) {
  return async (expression) => {
    const r = await send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) {
      const d = r.exceptionDetails;
      throw new Error((d.exception && d.exception.description) || d.text);
    }
    return r.result.value;
  };
}

// The main program of a one-job harness: runs the job file named on the
// command line, prints the answer and exits with 0 when it is ok.
export async function runJobFile(run) {
  const job = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
  const answer = await run(job);
  process.stdout.write(JSON.stringify(answer, null, 1) + "\n");
  process.exit(answer.ok ? 0 : 1);
}

// ---- One movie ------------------------------------------------------------------

const defaultConfig = {
  autoplay: "on",
  splashScreen: false,
  unmuteOverlay: "hidden",
  letterbox: "off",
  contextMenu: "off",
  allowScriptAccess: true,
  preferredRenderer: "canvas",
  logLevel: "warn",
};

// JSON that can stand inside a <script> element.
const scriptJson = (value) => JSON.stringify(value).replace(/</g, "\\u003c");

function pageHtml(movie, size) {
  const config = { ...defaultConfig, ...(movie.config || {}), url: "movie.swf", publicPath: "/ruffle/" };
  const externals = movie.externals || {};
  return `<!doctype html>
<html><head><meta charset="utf-8">
<style>html,body{margin:0;padding:0;overflow:hidden;background:#000}
#player{display:block;width:${size.width}px;height:${size.height}px}</style>
<script>
window.__sc = { loaded: false, loadError: "", metadata: null, fscommands: [], externalCalls: [],
                t0: performance.now() };
for (const [name, value] of Object.entries(${scriptJson(externals)})) {
  window[name] = (...args) => { window.__sc.externalCalls.push({ name, args }); return value; };
}
window.RufflePlayer = window.RufflePlayer || {};
</script>
<script>${movie.pageScript || ""}</script>
<script src="/ruffle/ruffle.js"></script>
</head><body>
<script>
(async () => {
  try {
    const player = window.RufflePlayer.newest().createPlayer();
    player.id = "player";
    document.body.appendChild(player);
    const api = player.ruffle();
    api.addFSCommandHandler((command, args) => {
      window.__sc.fscommands.push({ command, args, timeMs: Math.round(performance.now() - window.__sc.t0) });
      return true;
    });
    player.addEventListener("loadedmetadata", () => { window.__sc.metadata = api.metadata; });
    player.addEventListener("loadeddata", () => { window.__sc.loaded = true; });
    await api.load(${scriptJson(config)});
  } catch (e) {
    window.__sc.loadError = String(e && e.stack || e);
  }
})();
</script>
</body></html>`;
}

// The text of a console message. A first argument with "%c" directives (as
// Ruffle's own log lines have: "%cERROR%c core/src/x.rs:1%c message") is
// followed by one style argument per directive; those are left out.
function messageText(args) {
  const texts = (args || []).map((a) =>
    a.value !== undefined ? String(a.value) : a.description || a.unserializableValue || a.type,
  );
  if (texts.length && args[0].type === "string" && texts[0].includes("%c")) {
    const styles = texts[0].split("%c").length - 1;
    return [texts[0].replaceAll("%c", ""), ...texts.slice(1 + styles)].join(" ");
  }
  return texts.join(" ");
}

async function runMovie(browser, server, movie, index) {
  const result = {
    swf: movie.swf,
    loaded: false,
    metadata: null,
    errors: [],
    warnings: [],
    console: [],
    fscommands: [],
    externalCalls: [],
    steps: [],
    error: "",
  };
  const timeoutMs = movie.timeoutMs || 20000;
  const started = Date.now();
  let target = null;
  const route = `/m${index}`;
  const served = [];
  try {
    const header = readSwfHeader(movie.swf);
    const size = { width: movie.width || header.width, height: movie.height || header.height };
    if (movie.folder) {
      for (const rel of filesBelow(movie.folder)) {
        server.add(`${route}/${rel}`, { file: path.join(movie.folder, rel) });
        served.push(`${route}/${rel}`);
      }
    }
    server.add(`${route}/movie.swf`, { file: movie.swf });
    server.add(`${route}/index.html`, { body: pageHtml(movie, size) });

    // A window of its own: a page in a background tab is throttled and its
    // player stalls while another page plays.
    ({ targetId: target } = await browser.send("Target.createTarget", { url: "about:blank", newWindow: true }));
    const { sessionId } = await browser.send("Target.attachToTarget", { targetId: target, flatten: true });
    browser.listeners.set(sessionId, (method, params) => {
      if (method === "Runtime.consoleAPICalled") {
        const text = messageText(params.args);
        // Ruffle logs through console.log with the level as the first word.
        const level = /^(ERROR|WARN) \S+ /.exec(text)?.[1];
        result.console.push({ type: params.type, text });
        if (params.type === "error" || params.type === "assert" || level === "ERROR") result.errors.push(text);
        else if (params.type === "warning" || level === "WARN") result.warnings.push(text);
      } else if (method === "Runtime.exceptionThrown") {
        const d = params.exceptionDetails;
        result.errors.push("uncaught: " + ((d.exception && d.exception.description) || d.text));
      } else if (method === "Log.entryAdded" && params.entry.level === "error") {
        result.errors.push(`${params.entry.source}: ${params.entry.text}${params.entry.url ? " " + params.entry.url : ""}`);
      }
    });
    const send = (m, p) => browser.send(m, p, sessionId);
    await preparePage(send, size);
    const evaluate = evaluator(send);
    const state = () => evaluate("window.__sc ? {loaded: __sc.loaded, loadError: __sc.loadError, metadata: __sc.metadata} : null");

    await send("Page.navigate", { url: `${server.origin}${route}/index.html` });
    const deadline = Date.now() + timeoutMs;
    let s = null;
    for (;;) {
      s = await state().catch(() => null);
      if (s && (s.loaded || s.loadError)) break;
      if (Date.now() > deadline) break;
      await sleep(50);
    }
    result.loadMs = Date.now() - started;
    if (s && s.loadError) result.errors.push("load: " + s.loadError);
    result.loaded = !!(s && s.loaded);
    result.metadata = s ? s.metadata : null;
    if (!result.loaded) {
      result.error = s && s.loadError ? "the player failed to load the movie" : `the movie did not load within ${timeoutMs} ms`;
    } else {
      await sleep(movie.settleMs ?? 300);
      const frameRate = (result.metadata && result.metadata.frameRate) || header.frameRate;

      // Calls an ExternalInterface callback once it exists.
      const callMovie = async (name, args, until) => {
        const expr = `(() => { const p = document.getElementById("player");
          if (typeof p[${JSON.stringify(name)}] !== "function") return { missing: true };
          try { return { value: p[${JSON.stringify(name)}](...${JSON.stringify(args || [])}) ?? null }; }
          catch (e) { return { error: String(e) }; } })()`;
        for (;;) {
          const r = await evaluate(expr);
          if (!r.missing) return r;
          if (Date.now() > until) return { error: `the movie has no callback "${name}"` };
          await sleep(50);
        }
      };
      const screenshot = async () => {
        const r = await send("Page.captureScreenshot", {
          format: "png",
          clip: { x: 0, y: 0, width: size.width, height: size.height, scale: 1 },
        });
        return Buffer.from(r.data, "base64");
      };

      for (const step of movie.steps || []) {
        const stepTimeout = step.timeoutMs || timeoutMs;
        const until = Date.now() + stepTimeout;
        let out = {};
        try {
          if (step.wait !== undefined) {
            await sleep(step.wait);
          } else if (step.waitFrames !== undefined) {
            await sleep(Math.ceil((step.waitFrames * 1000) / frameRate));
          } else if (step.call !== undefined) {
            out = await callMovie(step.call, step.args, until);
          } else if (step.waitCall !== undefined) {
            let r = {}, calls = 0, ok = false;
            for (;;) {
              r = await callMovie(step.waitCall, step.args, until);
              ++calls;
              if (r.error === undefined) {
                if (step.atLeast !== undefined) ok = Number(r.value) >= step.atLeast;
                else ok = JSON.stringify(r.value) === JSON.stringify(step.until);
              }
              if (ok || Date.now() > until) break;
              await sleep(20);
            }
            out = { ok, value: r.value ?? null, calls };
            if (r.error !== undefined) out.error = r.error;
          } else if (step.waitFSCommand !== undefined) {
            let found = null;
            for (;;) {
              const list = await evaluate("__sc.fscommands");
              found = list.find((f) => f.command === step.waitFSCommand) || null;
              if (found || Date.now() > until) break;
              await sleep(20);
            }
            out = { ok: !!found, args: found ? found.args : null };
          } else if (step.screenshot !== undefined) {
            fs.writeFileSync(step.screenshot, await screenshot());
            out = { file: step.screenshot, width: size.width, height: size.height };
          } else if (step.pixels !== undefined) {
            const png = decodePng(await screenshot());
            out = {
              pixels: step.pixels.map(([x, y]) => {
                if (x < 0 || y < 0 || x >= png.width || y >= png.height) return null;
                const i = (Math.floor(y) * png.width + Math.floor(x)) * 4;
                return [png.rgba[i], png.rgba[i + 1], png.rgba[i + 2], png.rgba[i + 3]];
              }),
            };
          } else if (step.eval !== undefined) {
            out = { value: (await evaluate(step.eval)) ?? null };
          } else if (step.click !== undefined) {
            const [x, y] = step.click;
            await send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y });
            await sleep(50);
            for (const type of ["mousePressed", "mouseReleased"])
              await send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1 });
            out = { ok: true };
          } else if (step.type !== undefined) {
            for (const ch of step.type) {
              const upper = ch.toUpperCase();
              const code = /[A-Z]/.test(upper) ? "Key" + upper : /[0-9]/.test(ch) ? "Digit" + ch : "";
              const vk = code ? upper.charCodeAt(0) : 0;
              await send("Input.dispatchKeyEvent", {
                type: "keyDown", key: ch, code, text: ch, unmodifiedText: ch,
                windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk,
              });
              await send("Input.dispatchKeyEvent", { type: "keyUp", key: ch, code, windowsVirtualKeyCode: vk });
              await sleep(30);
            }
            out = { ok: true };
          } else if (step.key !== undefined) {
            const vk = { Enter: 13, Tab: 9 }[step.key] || 0;
            const text = step.key === "Enter" ? "\r" : step.key === "Tab" ? "\t" : "";
            await send("Input.dispatchKeyEvent", {
              type: "keyDown", key: step.key, code: step.key, text, unmodifiedText: text,
              windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk,
            });
            await send("Input.dispatchKeyEvent", {
              type: "keyUp", key: step.key, code: step.key, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk,
            });
            out = { ok: true };
          } else {
            out = { error: "unknown step " + JSON.stringify(step) };
          }
        } catch (e) {
          out = { error: String(e.message || e) };
        }
        result.steps.push(out);
      }
    }
    const page = await evaluate("({ f: __sc.fscommands, x: __sc.externalCalls, m: __sc.metadata })").catch(() => null);
    if (page) {
      result.fscommands = page.f;
      result.externalCalls = page.x;
      result.metadata = page.m || result.metadata;
    }
    // Ruffle shows its panic screen instead of throwing.
    const panic = await evaluate(
      `(() => { const p = document.getElementById("player"); const r = p && p.shadowRoot;
        const e = r && r.querySelector("#panic"); return e ? e.textContent.slice(0, 500) : ""; })()`,
    ).catch(() => "");
    if (panic) result.errors.push("the player panicked: " + panic);
    browser.listeners.delete(sessionId);
  } catch (e) {
    result.error = String(e.message || e);
  } finally {
    for (const r of served) server.remove(r);
    server.remove(`${route}/movie.swf`);
    server.remove(`${route}/index.html`);
    if (target) await browser.send("Target.closeTarget", { targetId: target }).catch(() => {});
  }
  result.totalMs = Date.now() - started;
  return result;
}

// ---- Jobs -------------------------------------------------------------------

let browser = null;
let server = null;
let movieCounter = 0;

async function runJob(job) {
  const answer = { ok: false, error: "", movies: [] };
  try {
    const ruffle = job.ruffle || process.env.SC_RUFFLE_DIR;
    if (!ruffle || !fs.existsSync(path.join(ruffle, "ruffle.js")))
      throw new Error(`no Ruffle package (ruffle.js) in ${JSON.stringify(ruffle || "")}`);
    const chromium = job.chromium || process.env.SC_CHROMIUM || "/usr/bin/chromium";
    if (!server) {
      server = new PageServer();
      await server.start();
    }
    server.setRuffle(ruffle);
    if (!browser || !browser.proc) {
      await browser?.stop();
      browser = new Browser(chromium);
      await browser.start();
    }
    // Several pages play at once; the answers keep the order of the job.
    const movies = job.movies || [job];
    const parallel = Math.max(1, job.parallel || 4);
    answer.movies = new Array(movies.length);
    let next = 0;
    const worker = async () => {
      while (next < movies.length) {
        const i = next++;
        answer.movies[i] = await runMovie(browser, server, movies[i], movieCounter++);
      }
    };
    await Promise.all(Array.from({ length: Math.min(parallel, movies.length) }, worker));
    answer.ok = answer.movies.every((m) => !m.error);
  } catch (e) {
    answer.error = String(e.message || e);
  }
  return answer;
}

async function shutdown() {
  const b = browser;
  browser = null;
  server?.stop();
  server = null;
  await b?.stop();
}

// Run as a program (other test scripts import its server and browser).
const isMain = process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url);
if (isMain) {
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"])
    process.on(signal, async () => {
      await shutdown();
      process.exit(1);
    });
  process.on("exit", () => browser?.kill());
}

async function main() {
  const args = process.argv.slice(2);
  if (typeof WebSocket === "undefined") {
    process.stdout.write(JSON.stringify({ ok: false, error: "run node with --experimental-websocket", movies: [] }) + "\n");
    process.exit(2);
  }
  if (args[0] === "--serve") {
    const lines = readline.createInterface({ input: process.stdin });
    for await (const line of lines) {
      if (!line.trim()) continue;
      let job;
      try {
        job = JSON.parse(line);
      } catch (e) {
        process.stdout.write(JSON.stringify({ ok: false, error: "bad job: " + e.message, movies: [] }) + "\n");
        continue;
      }
      process.stdout.write(JSON.stringify(await runJob(job)) + "\n");
    }
    await shutdown();
    process.exit(0); // without waiting for the timers of the last waits
    return;
  }
  if (args.length !== 1) {
    process.stderr.write("usage: ruffle_harness.mjs JOB.json | --serve\n");
    process.exit(2);
  }
  const job = JSON.parse(fs.readFileSync(args[0], "utf8"));
  const answer = await runJob(job);
  process.stdout.write(JSON.stringify(answer, null, 1) + "\n");
  await shutdown();
  process.exit(answer.ok ? 0 : 1);
}

if (isMain) main();
