// Launcher guard: platform pages sometimes send the window to the platform's root, the launcher of
// the whole platform. When a top-frame load lands on the launcher's entry page (or was sent on by
// it), go back to this window's own panel; a few times at most, so it can never bounce forever.
// Nothing here may throw into the page.
(function () {
  "use strict";

  var KEEP_PARAMS = ["auth", "next", "redirect", "share", "lumor_sso", "signin", "login", "ticket"];
  var LAUNCHER_ENTRY_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
  var EXCLUDED_PANEL = "/app/browser";
  var BOUNCE_KEY = "lumor.scope.bounce";
  var BOUNCE_WINDOW_MS = 15000;
  var BOUNCE_LIMIT = 3;
  var FALLBACK_KEY = "lmb";
  var FALLBACK_LIMIT = 2;

  function isLauncherEntry(path) {
    return LAUNCHER_ENTRY_PATHS.indexOf(path) !== -1;
  }

  // Origins, not their parts: an opaque origin ("null") is never the same as any other.
  function sameOrigin(a, b) {
    return a.origin !== "null" && a.origin === b.origin;
  }

  // The first key of one "name=value" piece of a query, decoded as the query reader decodes it.
  function queryKey(piece) {
    var keys = new URLSearchParams(piece).keys().next();
    return keys.done ? null : keys.value;
  }

  // The target with its query as written and only the bounce key set: the first one there
  // takes the new count, later ones go, and it is appended when there is none.
  function withBounceCount(target, count) {
    var next = new URL(target);
    var pieces = next.search === "" ? [] : next.search.slice(1).split("&");
    var kept = [];
    var placed = false;
    var counted = FALLBACK_KEY + "=" + count;
    for (var i = 0; i < pieces.length; i++) {
      if (queryKey(pieces[i]) !== FALLBACK_KEY) {
        kept.push(pieces[i]);
      } else if (!placed) {
        kept.push(counted);
        placed = true;
      }
    }
    if (!placed) {
      kept.push(counted);
    }
    next.search = "?" + kept.join("&");
    return next.href;
  }

  function scopeTarget(startStr, hereStr, refStr) {
    try {
      var start = new URL(String(startStr));
      var here = new URL(String(hereStr));
      if (!sameOrigin(start, here)) {
        return "";
      }
      var own = /^\/app\/([^\/]+)/.exec(start.pathname);
      if (!own) {
        return "";
      }
      var ownPanel = "/app/" + own[1];
      if (ownPanel === EXCLUDED_PANEL) {
        return "";
      }
      if (here.pathname === ownPanel || here.pathname.indexOf(ownPanel + "/") === 0) {
        return "";
      }
      for (var i = 0; i < KEEP_PARAMS.length; i++) {
        if (here.searchParams.has(KEEP_PARAMS[i])) {
          return "";
        }
      }
      if (isLauncherEntry(here.pathname)) {
        return start.href;
      }
      var ref = typeof refStr === "string" ? refStr : "";
      if (ref !== "") {
        var from;
        try {
          from = new URL(ref);
        } catch (e) {
          return "";
        }
        if (sameOrigin(start, from) && isLauncherEntry(from.pathname)) {
          return start.href;
        }
      }
      return "";
    } catch (e) {
      return "";
    }
  }

  function fallbackReturn(target, here) {
    var seen = 0;
    try {
      var found = /[?&]lmb=(\d+)/.exec(here);
      seen = found ? Number(found[1]) | 0 : 0;
    } catch (e) {
      seen = 0;
    }
    if (seen >= FALLBACK_LIMIT) {
      return;
    }
    try {
      location.replace(withBounceCount(target, String(seen + 1)));
    } catch (e) {
      // give up silently
    }
  }

  function act() {
    if (window.top !== window) {
      return;
    }
    var start = window.__LM_PANEL_URL;
    if (typeof start !== "string" || start === "") {
      return;
    }
    var here = String(location.href);
    var referrer = "";
    try {
      referrer = String(document.referrer || "");
    } catch (e) {
      referrer = "";
    }
    var target = scopeTarget(start, here, referrer);
    if (target === "") {
      return;
    }
    var counted = false;
    try {
      var n = 0;
      var now = Date.now();
      var stored = sessionStorage.getItem(BOUNCE_KEY);
      if (typeof stored === "string" && stored !== "") {
        var record = JSON.parse(stored);
        if (record && typeof record === "object" && typeof record.t === "number" &&
            now - record.t < BOUNCE_WINDOW_MS && typeof record.n === "number") {
          n = record.n | 0;
        }
      }
      if (n >= BOUNCE_LIMIT) {
        return;
      }
      sessionStorage.setItem(BOUNCE_KEY, JSON.stringify({ n: n + 1, t: now }));
      counted = true;
    } catch (e) {
      counted = false;
    }
    if (counted) {
      location.replace(target);
    } else {
      fallbackReturn(target, here);
    }
  }

  try {
    if (window.__LM_SCOPE_GUARD__) {
      return;
    }
    window.__LM_SCOPE_GUARD__ = true;
    window.__lmScopeTarget = scopeTarget;
    act();
  } catch (e) {
    // the guard must never break a page
  }
})();
