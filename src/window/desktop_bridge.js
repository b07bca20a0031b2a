// Desktop bridge: panel pages post "lumor.tts.*" messages to the frame above them for native
// speech; in a shell window that is the top window itself, so the bridge listens here and serves
// them through the shell's speech commands. Silence means "no native speech": the page then keeps
// its own browser speech. Nothing here may throw into the page.
(function () {
  "use strict";
  try {
    if (window.__LUMOR_DESKTOP_BRIDGE_INSTALLED__) {
      return;
    }
    window.__LUMOR_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__LUMOR_DESKTOP__ = true;
  } catch (e) {
    return;
  }

  var PLATFORM_DOMAIN = "@LUMOR_PLATFORM_DOMAIN@";
  var DOMAIN_SUFFIX = "." + PLATFORM_DOMAIN;
  var MAX_TEXT = 400;
  var nativeTtsProbed = false;
  var nativeTtsAvailable = false;

  // The page's own origin is fixed for this document; taken now, before page code can shadow it.
  var ownOrigin = "";
  try {
    ownOrigin = String(self.origin);
  } catch (e) {
    ownOrigin = "";
  }

  function isTrustedOrigin(origin) {
    if (typeof origin !== "string") {
      return false;
    }
    if (ownOrigin !== "" && origin === ownOrigin) {
      return true;
    }
    var host;
    try {
      host = new URL(origin).hostname;
    } catch (e) {
      return false;
    }
    if (host === PLATFORM_DOMAIN || host === "localhost" || host === "127.0.0.1") {
      return true;
    }
    return host.length > DOMAIN_SUFFIX.length &&
        host.slice(host.length - DOMAIN_SUFFIX.length) === DOMAIN_SUFFIX;
  }

  function invoke(command, args) {
    try {
      var shell = window.__LUMOR_SHELL__;
      if (!shell || !shell.core || typeof shell.core.invoke !== "function") {
        return undefined;
      }
      return shell.core.invoke(command, args);
    } catch (e) {
      return undefined;
    }
  }

  // Fire and forget: the answer is not looked at, and a refusal must not surface as an
  // unhandled rejection in the page.
  function invokeQuietly(command, args) {
    var answer = invoke(command, args);
    try {
      if (answer && typeof answer.then === "function") {
        answer.then(null, function () {});
      }
    } catch (e) {
      // nothing to do
    }
  }

  function probeNativeTts() {
    if (nativeTtsProbed) {
      return Promise.resolve(nativeTtsAvailable);
    }
    nativeTtsProbed = true;
    var answer = invoke("tts_available", {});
    try {
      if (answer && typeof answer.then === "function") {
        return Promise.resolve(answer).then(function (value) {
          nativeTtsAvailable = !!value;
          return nativeTtsAvailable;
        }, function () {
          nativeTtsAvailable = false;
          return false;
        });
      }
    } catch (e) {
      // an answer whose then cannot be read counts as none
    }
    nativeTtsAvailable = false;
    return Promise.resolve(false);
  }

  function cutText(text) {
    var cut = text.slice(0, MAX_TEXT);
    // A cut through a surrogate pair would leave half a character, which no JSON reader takes.
    var last = cut.charCodeAt(cut.length - 1);
    if (cut.length === MAX_TEXT && last >= 0xd800 && last <= 0xdbff) {
      cut = cut.slice(0, MAX_TEXT - 1);
    }
    return cut.trim();
  }

  function speak(data) {
    var text = typeof data.text === "string" ? cutText(data.text) : "";
    if (text === "") {
      return;
    }
    var lang = typeof data.lang === "string" ? data.lang : "fa-IR";
    var rate = typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
    probeNativeTts().then(function (available) {
      if (available) {
        invokeQuietly("tts_speak", { text: text, lang: lang, rate: rate });
      }
    });
  }

  function stop() {
    if (nativeTtsAvailable === true) {
      invokeQuietly("tts_stop", {});
    }
  }

  function ping(event) {
    var source = event.source;
    var origin = event.origin;
    probeNativeTts().then(function (available) {
      if (!available) {
        return;
      }
      try {
        var target = source || window;
        target.postMessage({ type: "lumor.tts.pong" }, origin === "null" ? "*" : origin);
      } catch (e) {
        // the asker is gone or cannot be posted to
      }
    });
  }

  function onMessage(event) {
    try {
      var data = event.data;
      if (!data || typeof data.type !== "string" || data.type.indexOf("lumor.tts.") !== 0) {
        return;
      }
      if (!isTrustedOrigin(event.origin)) {
        return;
      }
      if (data.type === "lumor.tts.speak") {
        speak(data);
      } else if (data.type === "lumor.tts.stop") {
        stop();
      } else if (data.type === "lumor.tts.ping") {
        ping(event);
      }
    } catch (e) {
      // a malformed message is dropped
    }
  }

  try {
    window.addEventListener("message", onMessage);
  } catch (e) {
    // without a listener the bridge stays silent
  }
})();
