// SPDX-License-Identifier: GPL-3.0-or-later
//
// Runs an exported SCORM package in headless Chromium under the scorm-again
// run-time: a parent page offers the run-time's API object (SCORM 1.2 "API"
// or SCORM 2004 "API_1484_11") and shows the package's launch page in a
// frame, as a learning management system does. Reports the run-time's log
// and the values the package left in it.
//
// Usage (Node 20):
//   node --experimental-websocket lms_harness.mjs JOB.json
// A job:
//   {"package": "folder of the unpacked package", "launch": "page.html",
//    "version": "1.2" | "2004", "scormAgain": "folder of the npm package's dist",
//    "chromium": "/usr/bin/chromium", "timeoutMs": 30000}
// The answer (stdout):
//   {"ok": bool, "error": text, "log": [text...], "calls": [name...],
//    "status": value of the lesson / completion status, "errors": [console errors]}

import fs from "node:fs";
import path from "node:path";
import { Browser, PageServer, filesBelow, runJobFile, sleep } from "./ruffle_harness.mjs";

function parentPage(job) {
  const scorm12 = job.version === "1.2";
  const script = scorm12 ? "scorm12.js" : "scorm2004.js";
  const create = scorm12 ? "new Scorm12API(settings)" : "new Scorm2004API(settings)";
  const name = scorm12 ? "API" : "API_1484_11";
  const calls = scorm12
    ? ["LMSInitialize", "LMSSetValue", "LMSCommit", "LMSFinish"]
    : ["Initialize", "SetValue", "Commit", "Terminate"];
  return `<!DOCTYPE html><html><head><meta charset="utf-8">
<script src="/lms/${script}"></script>
<script>
window.__lms = { log: [], calls: [] };
var settings = { logLevel: 1, autocommit: false,
  onLogMessage: function (level, msg) { window.__lms.log.push(String(msg)); } };
window.${name} = ${create};
${JSON.stringify(calls)}.forEach(function (call) {
  window.${name}.on(call, function () { window.__lms.calls.push(call); });
});
</script></head>
<body style="margin:0"><iframe src="/pkg/${encodeURI(job.launch)}" style="width:800px;height:600px;border:0"></iframe></body></html>`;
}

async function run(job) {
  const answer = { ok: false, error: "", log: [], calls: [], status: "", errors: [] };
  const server = new PageServer();
  const browser = new Browser(job.chromium || "/usr/bin/chromium");
  try {
    await server.start();
    for (const rel of filesBelow(job.package)) server.add(`/pkg/${rel}`, { file: path.join(job.package, rel) });
    for (const name of fs.readdirSync(job.scormAgain))
      if (name.endsWith(".js")) server.add(`/lms/${name}`, { file: path.join(job.scormAgain, name) });
    server.add("/index.html", { body: parentPage(job) });
    await browser.start();
    const { targetId } = await browser.send("Target.createTarget", { url: "about:blank", newWindow: true });
    const { sessionId } = await browser.send("Target.attachToTarget", { targetId, flatten: true });
    browser.listeners.set(sessionId, (method, params) => {
      if (method === "Runtime.exceptionThrown") {
        const d = params.exceptionDetails;
        answer.errors.push("uncaught: " + ((d.exception && d.exception.description) || d.text));
      } else if (method === "Runtime.consoleAPICalled" && params.type === "error") {
        answer.errors.push(params.args.map((a) => a.value ?? a.description ?? "").join(" "));
      }
    });
    const send = (m, p) => browser.send(m, p, sessionId);
    await send("Runtime.enable");
    await send("Page.enable");
    await send("Page.navigate", { url: `${server.origin}/index.html` });
    const status = job.version === "1.2" ? "window.API.cmi.core.lesson_status" : "window.API_1484_11.cmi.completion_status";
    const deadline = Date.now() + (job.timeoutMs || 30000);
    for (;;) {
      const r = await send("Runtime.evaluate", {
        expression: `window.__lms ? {log: __lms.log, calls: __lms.calls,
          status: String(${status})} : null`,
        returnByValue: true,
      });
      const v = r.result && r.result.value;
      if (v) Object.assign(answer, { log: v.log, calls: v.calls, status: v.status });
      if (answer.status === "completed" || Date.now() > deadline) break;
      await sleep(200);
    }
    answer.ok = answer.status === "completed";
    if (!answer.ok) answer.error = "the package did not report completion in time";
  } catch (e) {
    answer.error = String(e && e.stack ? e.stack : e);
  } finally {
    server.stop();
    await browser.stop();
  }
  return answer;
}

runJobFile(run);
