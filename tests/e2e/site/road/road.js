// Helpers of the command-road pages: every call answers {ok, value} or {ok: false, error}, so a
// test reads the shell's exact answer text back through the page driver.
(function () {
  "use strict";
  if (window.road) return;
  var seen = {};

  function shell() {
    return window.__LUMOR_SHELL__;
  }

  async function call(cmd, args) {
    var s = shell();
    if (!s) return { ok: false, error: "no shell interface in this frame" };
    try {
      return { ok: true, value: await s.core.invoke(cmd, args) };
    } catch (e) {
      return { ok: false, error: typeof e === "string" ? e : String(e && e.message !== undefined ? e.message : e) };
    }
  }

  // Listens to `name`; every event's payload is kept in road.seen[name].
  async function listen(name) {
    var s = shell();
    if (!s) return { ok: false, error: "no shell interface in this frame" };
    seen[name] = seen[name] || [];
    try {
      await s.event.listen(name, function (e) { seen[name].push(e.payload); });
      return { ok: true };
    } catch (e) {
      return { ok: false, error: String(e) };
    }
  }

  window.road = { call: call, listen: listen, seen: seen };
})();
