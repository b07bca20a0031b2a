// Page driver of the end-to-end harness: registers this page (or frame) with
// the stand-in platform and runs the snippets a test sends it.
// Include with <script src="/e2e/driver.js"></script>. Also offers
// window.__e2e.report(key, data) to post a report.
(function () {
  "use strict";
  if (window.__e2e) return;
  var base = "/__e2e/";
  var AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;

  // text/plain keeps these simple requests: no preflight, any origin, "null" included.
  function post(what, obj, keepalive) {
    return fetch(base + what, {
      method: "POST", body: JSON.stringify(obj), credentials: "omit", cache: "no-store",
      headers: { "Content-Type": "text/plain" }, keepalive: !!keepalive
    }).then(function (r) { return r.json(); });
  }

  function plain(value, depth) {
    // A value the test can read back as JSON; undefined and non-JSON values are described.
    if (value === undefined) return null;
    try { return JSON.parse(JSON.stringify(value)); } catch (e) { return String(value); }
  }

  function report(key, data) {
    var body = Object.assign({}, data || {}, { key: key, href: location.href, top: window === window.top });
    return post("report", body, true);
  }

  var api = { id: null, report: report, ready: null };
  window.__e2e = api;

  async function loop() {
    var reg = await post("driver/register", {
      href: location.href, origin: self.origin, top: window === window.top,
      title: document.title, name: window.name
    });
    api.id = reg.id;
    for (;;) {
      var msg;
      try {
        msg = await post("driver/poll", { id: api.id });
      } catch (e) {
        await new Promise(function (r) { setTimeout(r, 200); });
        continue;
      }
      if (msg.error) return;                 // the server forgot us (reset)
      if (!msg.eval) continue;
      var out = { eval: msg.eval };
      try {
        out.value = plain(await new AsyncFunction(msg.js)());
        out.ok = true;
      } catch (e) {
        out.ok = false;
        out.error = (e && e.name ? e.name + ": " : "") + (e && e.message !== undefined ? e.message : String(e));
      }
      try { await post("driver/result", out); } catch (e) { /* page is going */ }
    }
  }

  addEventListener("pagehide", function () {
    if (api.id) post("driver/bye", { id: api.id }, true).catch(function () {});
  });
  api.ready = loop();
})();
