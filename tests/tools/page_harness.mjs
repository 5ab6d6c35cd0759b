// SPDX-License-Identifier: GPL-3.0-or-later
//
// Opens an exported page in headless Chromium, served with the files of its
// folder from 127.0.0.1, runs steps on it and reports what happened.
//
// Usage (Node 20):
//   node --experimental-websocket page_harness.mjs JOB.json
// A job:
//   {"folder": "dir", "page": "name.html", "chromium": "/usr/bin/chromium",
//    "width": 800, "height": 600, "timeoutMs": 30000, "steps": [STEP, ...]}
// A STEP (each answers one entry of "steps", in order):
//   {"eval": "js expression"}                        -> {"value"} or {"error"}
//   {"waitFor": "js expression", "timeoutMs": ms}    until it is truthy
//                                                    -> {"ok", "value"}
// The answer (stdout):
//   {"ok": bool (every waitFor came true), "error": text, "steps": [...],
//    "errors": [console errors, uncaught exceptions, failed loads]}

import path from "node:path";
import { Browser, PageServer, evaluator, filesBelow, preparePage, runJobFile, sleep } from "./ruffle_harness.mjs";

async function run(job) {
  const answer = { ok: false, error: "", steps: [], errors: [] };
  const server = new PageServer();
  const browser = new Browser(job.chromium || "/usr/bin/chromium");
  try {
    await server.start();
    for (const rel of filesBelow(job.folder)) server.add(`/${rel}`, { file: path.join(job.folder, rel) });
    await browser.start();
    const { targetId } = await browser.send("Target.createTarget", { url: "about:blank", newWindow: true });
    const { sessionId } = await browser.send("Target.attachToTarget", { targetId, flatten: true });
    browser.listeners.set(sessionId, (method, params) => {
      if (method === "Runtime.exceptionThrown") {
        const d = params.exceptionDetails;
        answer.errors.push("uncaught: " + ((d.exception && d.exception.description) || d.text));
      } else if (method === "Runtime.consoleAPICalled" && params.type === "error") {
        answer.errors.push(params.args.map((a) => a.value ?? a.description ?? "").join(" "));
      } else if (method === "Log.entryAdded" && params.entry.level === "error") {
        answer.errors.push(`${params.entry.source}: ${params.entry.text} ${params.entry.url || ""}`);
      }
    });
    const send = (m, p) => browser.send(m, p, sessionId);
    await preparePage(send, { width: job.width || 800, height: job.height || 600 });
    const evaluate = evaluator(send);
    await send("Page.navigate", { url: `${server.origin}/${encodeURI(job.page)}` });
    let ok = true;
    for (const step of job.steps || []) {
      let out = {};
      try {
        if (step.eval !== undefined) {
          out = { value: (await evaluate(step.eval)) ?? null };
        } else if (step.waitFor !== undefined) {
          const until = Date.now() + (step.timeoutMs || job.timeoutMs || 30000);
          let value = null;
          for (;;) {
            value = await evaluate(step.waitFor).catch(() => null);
            if (value || Date.now() > until) break;
            await sleep(50);
          }
          out = { ok: !!value, value: value ?? null };
          ok = ok && !!value;
        } else {
          out = { error: "unknown step " + JSON.stringify(step) };
        }
      } catch (e) {
        out = { error: String(e.message || e) };
      }
      answer.steps.push(out);
    }
    answer.ok = ok;
    if (!ok) answer.error = "a waited-for condition did not come true in time";
  } catch (e) {
    answer.error = String(e && e.stack ? e.stack : e);
  } finally {
    server.stop();
    await browser.stop();
  }
  return answer;
}

runJobFile(run);
