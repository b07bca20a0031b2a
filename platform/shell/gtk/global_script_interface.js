// window.__LUMOR_SHELL__: the shell's global script interface, put into every frame at document
// start, before the page's own scripts.
//
// A call is a fetch POST to the bridge that names the command in a header (and its path). A small
// JSON body rides along percent-encoded in a header; any other body (long JSON text, raw bytes)
// goes to the shell first, tagged with a fresh random call id that the request then names in a
// header: through the shell's web process extension (the JSON text this code wrote, or bytes this
// code took from the argument), or, where the extension is missing, over the script message channel as text. The
// engine itself writes the request's Origin and the extension the body's frame origin, so the
// shell learns which frame called. The bridge never reads the request body: the engine cannot
// hand over a Blob or File body safely, and this way no page can make it try.
(() => {
  'use strict';
  if (Object.getOwnPropertyDescriptor(window, '__LUMOR_SHELL__')) return;

  const BRIDGE = 'lumor://ipc/';
  const CALL_ID_HEADER = 'X-Lumor-Call';
  const ARGS_HEADER = 'X-Lumor-Args';
  const COMMAND_HEADER = 'X-Lumor-Command';
  // Encoded JSON up to this length goes in a header; longer bodies and bytes go beside the call.
  const ARGS_HEADER_MAX = 32768;
  const UNREADABLE = "the call's body did not arrive or could not be read (a JSON value nested at most 256 deep, or raw bytes)";

  // Taken before any page script runs, so that a page that wraps fetch or JSON for its own ends
  // does not change how calls travel.
  const call = Function.prototype.call;
  const bindCall = (fn) => call.bind(fn);
  const fetchNative = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  const getRandomValues = crypto.getRandomValues.bind(crypto);
  const isView = ArrayBuffer.isView;
  const tagOf = bindCall(Object.prototype.toString);
  const responseText = bindCall(Response.prototype.text);
  const responseOk = bindCall(Object.getOwnPropertyDescriptor(Response.prototype, 'ok').get);
  const toHex = bindCall(Number.prototype.toString);
  const blobBytes = bindCall(Blob.prototype.arrayBuffer);
  const wellFormed = typeof String.prototype.isWellFormed === 'function' ? bindCall(String.prototype.isWellFormed) : null;
  const freeze = Object.freeze;
  const U8 = Uint8Array;

  // The extension's functions (defined before any script of the frame, and not replaceable).
  let sendBody = null;
  let sendText = null;
  try {
    if (typeof window.__lumorCallBody === 'function' && typeof window.__lumorCallText === 'function') {
      sendBody = bindCall(window.__lumorCallBody).bind(null, undefined);
      sendText = bindCall(window.__lumorCallText).bind(null, undefined);
    }
  } catch (e) {
    sendBody = null;
  }
  let postBody = null;
  if (sendBody === null) {
    try {
      const channel = window.webkit.messageHandlers.lumorCallBody;
      postBody = bindCall(channel.postMessage).bind(null, channel);
    } catch (e) {
      postBody = null;
    }
  }

  function newCallId() {
    const bytes = new U8(16);
    getRandomValues(bytes);
    let id = '';
    for (let i = 0; i < 16; i++) id += (bytes[i] < 16 ? '0' : '') + toHex(bytes[i], 16);
    return id;
  }

  // The message channel carries no typed arrays: there raw bytes travel as text. The engine's own
  // base64 writer is the quickest way to make it, and base64 text is the cheapest to carry. An
  // engine without one gives the windows-1252 decoding instead, one character per byte (a
  // bijection; 0x80 to 0x9F mostly above 0xFF), which the shell maps back.
  const toBase64 = typeof U8.prototype.toBase64 === 'function' ? bindCall(U8.prototype.toBase64) : null;
  const decodeBytes = bindCall(TextDecoder.prototype.decode).bind(null, new TextDecoder('windows-1252'));

  function messageOf(body) {
    if (body.bytes !== undefined) return toBase64 !== null ? { base64: toBase64(body.bytes) } : { bytes: decodeBytes(body.bytes) };
    return { json: body.json };
  }

  // What a call sends: raw bytes (an ArrayBuffer, any view of one, a Blob or File read here) or
  // the JSON text of any other value. Only a Blob makes the call wait before it is sent.
  function bodyOf(args) {
    if (args !== null && typeof args === 'object') {
      const tag = tagOf(args);
      if (tag === '[object ArrayBuffer]') return { bytes: new U8(args) };
      if (isView(args)) return { bytes: new U8(args.buffer, args.byteOffset, args.byteLength) };
      if (tag === '[object Blob]' || tag === '[object File]') return { blob: blobBytes(args) };
      if (tag === '[object FormData]') {
        throw 'a FormData argument cannot be sent: pass its fields as an object, or a file as a Blob';
      }
    }
    const text = stringify(args === undefined ? {} : args);
    return { json: text === undefined ? 'null' : text };
  }

  function describe(e) {
    if (typeof e === 'string') return e;
    try {
      return String(e && e.message !== undefined ? e.message : e);
    } catch (_) {
      return 'unknown error';
    }
  }

  async function invoke(cmd, args) {
    if (typeof cmd !== 'string') throw 'invoke: the command name must be a string';
    if (sendBody === null && postBody === null) throw 'invoke: the shell bridge is not available in this frame';
    let path;
    let named;
    let body;
    try {
      named = encode(cmd);
      path = BRIDGE + named;
      body = bodyOf(args);
      if (body.blob !== undefined) body = { bytes: new U8(await body.blob) };
    } catch (e) {
      throw 'invoke: ' + describe(e);
    }
    // Objects without a prototype: what a page adds to Object.prototype (an iterator, a getter
    // for a request option) is not read when the engine takes these apart.
    const headers = { __proto__: null };
    // URL rules fold a path of "." or ".." away: those names travel in a header.
    if (cmd === '.' || cmd === '..') headers[COMMAND_HEADER] = named;
    let encoded = null;
    if (body.json !== undefined && body.json.length <= ARGS_HEADER_MAX) {
      try {
        encoded = encode(body.json);
      } catch (e) {
        encoded = null;   // a lone surrogate: see below
      }
    }
    if (encoded !== null && encoded.length <= ARGS_HEADER_MAX) {
      headers[ARGS_HEADER] = encoded;
    } else {
      const id = newCallId();
      if (sendBody !== null) {
        // A lone surrogate is no Unicode text: refused here, never turned into another text.
        if (body.json !== undefined && wellFormed !== null && !wellFormed(body.json)) throw UNREADABLE;
        try {
          if (body.json !== undefined) {
            sendText(id, cmd, body.json);
          } else {
            sendBody(id, cmd, 'b', body.bytes);
          }
        } catch (e) {
          throw 'invoke: ' + describe(e);
        }
      } else {
        try {
          const message = messageOf(body);
          message.id = id;
          message.cmd = cmd;
          postBody(message);
        } catch (e) {
          throw 'invoke: ' + describe(e);
        }
      }
      headers[CALL_ID_HEADER] = id;
    }
    let response;
    let text;
    try {
      response = await fetchNative(path, { __proto__: null, method: 'POST', headers, cache: 'no-store' });
      text = await responseText(response);
    } catch (e) {
      throw 'invoke: the shell did not answer: ' + describe(e);
    }
    let value;
    try {
      value = parse(text);
    } catch (e) {
      throw text;
    }
    if (responseOk(response)) return value;
    throw typeof value === 'string' ? value : text;
  }

  // Events: the shell calls __deliver in the page; every listener of the name receives
  // { event, payload, id }.
  const listeners = new Map();
  const mapGet = bindCall(Map.prototype.get);
  const mapSet = bindCall(Map.prototype.set);
  const mapDelete = bindCall(Map.prototype.delete);
  const mapEntries = bindCall(Map.prototype.entries);
  let localIds = 0;

  function deliver(name, payload) {
    const handlers = mapGet(listeners, name);
    if (handlers === undefined) return;
    for (const [id, handler] of [...mapEntries(handlers)]) {
      try {
        handler(freeze({ event: name, payload, id }));
      } catch (e) {
        setTimeout(() => {
          throw e;
        }, 0);
      }
    }
  }

  function unlisten(name, id) {
    const handlers = mapGet(listeners, name);
    if (handlers !== undefined) {
      mapDelete(handlers, id);
      if (handlers.size === 0) mapDelete(listeners, name);
    }
    return invoke('plugin:event|unlisten', { event: name, eventId: id }).then(
      () => undefined,
      () => undefined);
  }

  async function listen(name, handler) {
    if (typeof handler !== 'function') throw 'listen: the handler must be a function';
    const answer = await invoke('plugin:event|listen', { event: name });
    const id = typeof answer === 'number' ? answer : --localIds;
    let handlers = mapGet(listeners, name);
    if (handlers === undefined) {
      handlers = new Map();
      mapSet(listeners, name, handlers);
    }
    mapSet(handlers, id, handler);
    return () => unlisten(name, id);
  }

  function emit(name, payload) {
    return invoke('plugin:event|emit', { event: name, payload });
  }

  function emit_to(target, name, payload) {
    return invoke('plugin:event|emit_to', { target, event: name, payload });
  }

  const shell = freeze({
    core: freeze({ invoke }),
    event: freeze({ listen, unlisten, emit, emit_to, __deliver: deliver }),
  });
  Object.defineProperty(window, '__LUMOR_SHELL__', { value: shell, writable: false, configurable: false, enumerable: false });
})();
