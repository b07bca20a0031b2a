'use strict';
// Generates URL parser inputs that mix the hard parts of the URL Standard.
const { makeRandom } = require('./random');

const SCHEMES = [
  'http', 'https', 'HTTPS', 'Http', 'ws', 'wss', 'ftp', 'file', 'FILE', 'blob', 'javascript', 'mailto',
  'data', 'foo', 'web+demo', 'a', 'sc', 'git+ssh', 'nonspecial', 'x.y-z', '1a', 'a b', 'ht\ttp', '',
];
const AFTER_SCHEME = [':', '://', '://', '://', ':/', ':///', ':\\\\', ':\\', '://///', ':/\\', '://\\', '\\\\', ':'];
const USERINFO = [
  '', '', '', '', 'user@', 'user:pass@', ':@', '@', 'u@v@', 'us er:p@ss@', 'ü:ö@', '%41:%zz@', 'a:b:c@',
  ':pass@', 'user:@', 'a;b=c@', '[]@', 'a^|`{}@', '\t@',
];
// No U+1E9E (capital sharp s): UTS 46 maps it to "ss" up to Unicode 15.0 and to "ß" from 15.1 on, so
// its answer depends on the Unicode version of the IDNA tables (the system's ICU against the
// reference's tr46), not on the URL parser. Capital sigma takes its place: it maps to a deviation
// character the same way in every version.
const IDNA_LABELS = [
  'faß', 'Bücher', 'ÉCOLE', 'ς', 'σ', 'пример', 'ПРИМЕР', '例え', '日本', 'مثال', 'עברית', 'a\u200db',
  'a\u200cb', '\u0646\u0627\u0645\u0647\u200c\u0627\u06cc', '\u0301a', 'ｅｘａｍｐｌｅ', 'EXAMPLE', '☕', '💩',
  'a\u00adb', '\u00ad', 'xn--fa-hia', 'XN--FA-HIA', 'xn--nxasmq6b', 'xn--a', 'xn--', 'xn--zz-', 'xn--8i7caa',
  'xn--a-ecp', 'xn--ls8h', 'xn---', 'xn--abc-', 'a--b', '-ab', 'ab-', 'ab--cd', 'a_b', 'a$b', 'a*b',
  'a\u3002b', 'a\uff0eb', 'a\uff61b', '1\u20442', '\u2488', '①', 'Ⅻ', 'ǅ', 'ﬀ', 'ᾈ', 'İ', 'ß', 'ΣΑΣ',
  'a\u0308', 'ä', '\u05d0\u05d1', '\u05d01', '1\u05d0', '\u0627\u0661', '\u0627a', 'a\u0627',
  'label', 'x', 'www', 'LOCALHOST', 'localhost', 'a\u00a0b', 'a\u2028b', 'a\ufffdb', 'a\ufeffb',
];
const IPV4 = [
  '127.0.0.1', '0x7f.1', '0x7F.0.0.1', '017700000001', '0177.0.0.1', '4294967295', '4294967296',
  '0xffffffff', '0x100000000', '1.2.3.4.5', '1.2.3.256', '1.2.65536', '1.16777216', '09', '08.1', '0..1',
  '1.2.3.4.', '1.2.3.4..', 'foo.0x', 'foo.09', 'a.1', '1.a', '0x', '0X', '0x.0x.0', '00', '0', '1.2.3',
  '255.255.255.255', '256.0.0.1', '0xg', '1.0x', '%30', '%31.%32.%33.%34', '１２７.０.０.１', '1.2.3.09',
  '999999999999999999999', '0x0000000000000000000001', '1.2.3.4\u3002',
];
const IPV6 = [
  '[::1]', '[1:2:3:4:5:6:7:8]', '[::ffff:1.2.3.4]', '[1::2::3]', '[0:0:0:0:0:0:0:0]', '[::1.2.3]',
  '[::01.2.3.4]', '[ffff::.0.0.1]', '[1:2:3:4:5:6:7:8:9]', '[::%31]', '[::1', '[:1]', '[1:2:3:]',
  '[1:0:0:2:0:0:0:3]', '[0:f:0:0:f:f:0:0]', '[ABCD::EF]', '[::]', '[::0:0]', '[1:2:3:4:5:6:1.2.3.4]',
  '[1:2:3:4:5:6:7:1.2.3.4]', '[::127.0.0.4000]', '[::1.2.3.4.5]', '[00001::]', '[0001::]', '[::1]x',
  '[]', '[', ']', '[v1.x]', '[::ffff:127.0.0.1]', '[1::]', '[::1:0:0:0]', '[1:0:0:0:0:0:0:0]',
];
const BAD_HOSTS = [
  'exa mple', 'a<b', 'a>b', 'a%41b', '%zz', 'a%2eb', 'a^b', 'a|b', '%00', 'a\u0000b', 'a%b', 'a#b',
  'a\\b', 'a[b', 'a]b', 'a@b', 'a?b', '%', '%%', '%e2%98%83', '%ef%bc%85', 'a%2fb', '\u0000', 'a\u007fb',
  'a\u0001b', '%7f', '%C3%A9', '%c3', 'ex%41mple.COM', '.', '..', 'a..b', '.a', 'a.',
];
const PLAIN_HOSTS = ['example.com', 'EXAMPLE.COM', 'a.b.c.', 'h', 'app.lumor.example', 'sub.a.b', 'a-b.c_d'];
const PORTS = [
  '', '', '', '', ':', ':0', ':80', ':443', ':21', ':65535', ':65536', ':99999999999999999', ':0080',
  ':00000000000000443', ':8a', ':-1', ': 1', ':1 ', ':8080', ':1:2',
];
const SEGMENTS = [
  '', '.', '..', '%2e', '%2E%2e', '.%2e', '%2e.', 'a', 'b c', 'ä', '%', '%zz', '%41', '^', '`', '{', '}',
  '|', 'C:', 'C|', 'c:', 'a:b', '[', ']', "'", '"', '<', '>', ';', '=', '@', '💩', 'foo', 'bar', 'x.y',
  '...', '.a', '%2f', '%5C', '~', '!$&()*+,', '\u0000', '\u0001', '\u007f', '\u0080', 'é', '\uffff', '?',
  '#', '%00', 'ab%2', 'ZZ', '%E2%80%BD',
];
const QUERY_CHARS = ['a', '=', '&', "'", ' ', '"', '<', '>', '`', '#', '?', '%', '%zz', '%41', 'ä', '^', '{', '|', '\u0000', '\u007f', '/', '\\', '💩', '+'];
const FRAG_CHARS = ['a', ' ', '"', '<', '>', '`', '#', '?', '%', '%41', 'ä', '^', '{', '}', '|', '\u0000', '\u0001', '/', '💩', "'"];
const BASES = [
  'http://example.org/foo/bar?q#f', 'https://u:p@h:8080/a/b/', 'file:///C:/demo/x', 'file://host/dir/file',
  'file:///', 'file:///tmp/a^b', 'sc://h/p?q', 'sc:opaque', 'about:blank', 'data:text/plain,x', 'nonspecial:/a/b',
  'nonspecial:/.//p', 'http://[::1]/x/y', 'ws://w/a', 'ftp://f/a/b/c', 'blob:https://a.b/c', 'a:/', 'mailto:x@y?z',
  'https://app.lumor.example/app/corvanta?standalone=1&sv=1.0.0.2',
];
const RELATIVE = [
  '//host/p', '//h', '/p', 'p', '?q', '#f', '..', '../..', './x', 'C|/x', '/C:/x', 'C:', 'c|', '\\\\x\\y',
  '\\x', 'file:x', 'file:/x', 'file:C:/y', 'http:x', 'http:/x', 'https:/x', 'sc:x', '', ' ', '\t', '//',
  '///', '////x', '/..//x', './/x', '#', '?', '/.//', 'x:y', 'x/', '%2e%2e/x', '..\\x', '//C:/x', '//localhost/x',
  '//LOCALHOST/x', '/c:/', '..#f', '?#', 'a?b#c', '\u0000x', ' x ', '/ x /', '//u@h', '//@h', '//:80',
];
const EDGE_CHARS = [' ', '\t', '\n', '\r', '\u0000', '\u001f', '\u000b', '\u000c'];

function domain(rnd) {
  const n = 1 + rnd.int(3);
  const labels = [];
  for (let i = 0; i < n; i++) {
    const k = rnd.int(10);
    if (k < 4) labels.push(rnd.pick(IDNA_LABELS));
    else if (k < 8) labels.push(rnd.pick(PLAIN_HOSTS).split('.')[0]);
    else labels.push(rnd.pick(['com', 'example', 'org', '0x10', '99', '09', 'xn--p1ai']));
  }
  let d = labels.join(rnd.chance(0.9) ? '.' : rnd.pick(['\u3002', '．', '｡']));
  if (rnd.chance(0.1)) d += '.';
  return d;
}

function host(rnd) {
  const k = rnd.int(20);
  if (k < 6) return rnd.pick(PLAIN_HOSTS);
  if (k < 11) return domain(rnd);
  if (k < 14) return rnd.pick(IPV4);
  if (k < 16) return rnd.pick(IPV6);
  if (k < 19) return rnd.pick(BAD_HOSTS);
  return '';
}

function path(rnd) {
  const n = rnd.int(5);
  let out = '';
  for (let i = 0; i < n; i++) out += (rnd.chance(0.8) ? '/' : '\\') + rnd.pick(SEGMENTS);
  if (rnd.chance(0.2)) out = rnd.pick(SEGMENTS) + out;
  return out;
}

function chars(rnd, list, max) {
  let out = '';
  const n = rnd.int(max);
  for (let i = 0; i < n; i++) out += rnd.pick(list);
  return out;
}

function sprinkle(rnd, s) {
  // Tabs and newlines anywhere are removed by the parser; C0 controls and spaces at the ends are trimmed.
  if (rnd.chance(0.08)) {
    // Split by code point so that a surrogate pair stays whole.
    const cps = Array.from(s);
    cps.splice(rnd.int(cps.length + 1), 0, rnd.pick(['\t', '\n', '\r']));
    s = cps.join('');
  }
  if (rnd.chance(0.05)) s = rnd.pick(EDGE_CHARS) + s;
  if (rnd.chance(0.05)) s = s + rnd.pick(EDGE_CHARS);
  return s;
}

function absolute(rnd) {
  let s = rnd.pick(SCHEMES) + rnd.pick(AFTER_SCHEME);
  if (rnd.chance(0.85)) s += rnd.pick(USERINFO) + host(rnd) + rnd.pick(PORTS);
  s += path(rnd);
  if (rnd.chance(0.35)) s += '?' + chars(rnd, QUERY_CHARS, 6);
  if (rnd.chance(0.3)) s += '#' + chars(rnd, FRAG_CHARS, 6);
  return s;
}

function relative(rnd) {
  let s = rnd.pick(RELATIVE);
  if (rnd.chance(0.5)) s += path(rnd);
  if (rnd.chance(0.25)) s += '?' + chars(rnd, QUERY_CHARS, 4);
  if (rnd.chance(0.2)) s += '#' + chars(rnd, FRAG_CHARS, 4);
  return s;
}

// Opaque paths, blob origins and other non-hierarchical forms.
function opaque(rnd) {
  const scheme = rnd.pick(['a', 'mailto', 'javascript', 'data', 'blob', 'urn', 'sc']);
  let s = scheme + ':' + rnd.pick(['', ' ', 'b c', 'x  ', 'alert(1)', 'text/html,<p>', 'https://a.b:8/c', 'http://[::1]/',
    'file:///x', 'ftp://x', 'sc://x/y', 'isbn:9780307476463', 'a b ', '\u0000', 'ä', '%zz', ' x ']);
  if (rnd.chance(0.4)) s += rnd.pick([' ', '  ', '']) + '?' + chars(rnd, QUERY_CHARS, 3);
  if (rnd.chance(0.4)) s += rnd.pick([' ', '']) + '#' + chars(rnd, FRAG_CHARS, 3);
  return s;
}

function generate(seed, count) {
  const rnd = makeRandom(seed);
  const cases = [];
  for (let i = 0; i < count; i++) {
    const k = rnd.int(20);
    let input;
    let base = null;
    if (k < 11) {
      input = absolute(rnd);
    } else if (k < 13) {
      input = opaque(rnd);
    } else {
      base = rnd.pick(BASES);
      input = k < 18 ? relative(rnd) : absolute(rnd);
    }
    cases.push({ input: sprinkle(rnd, input), base });
  }
  return cases;
}

// Ordinary-looking addresses, nothing to encode: the inputs that fast paths in parsers take.
const CLEAN_SEGMENTS = ['a', 'b', 'app', 'corvanta', '.', '..', '.a', 'a.', '..a', '...', '%2e', '%2E%2e', '.%2e',
  'x.y', '~u', '-', '_', 'index.html', 'C:', 'c|', '', '0', 'A', 'Z'];
const CLEAN_HOSTS = ['app.lumor.example', 'API.Lumor.Example', 'a', 'h', '127.0.0.1', '0x7f.1', '[::1]', '[1:0::]',
  'xn--fa-hia.de', 'localhost', 'example.com.', 'a-b.c', '1.2.3', 'sub.a.b.c.d'];

function clean(rnd) {
  const scheme = rnd.pick(['http', 'https', 'ws', 'wss', 'ftp', 'file', 'sc', 'nonspecial', 'HTTPS']);
  let s = scheme + '://';
  if (rnd.chance(0.1)) s += rnd.pick(['u@', 'u:p@', ':p@', 'u:@']);
  s += scheme === 'file' && rnd.chance(0.5) ? '' : rnd.pick(CLEAN_HOSTS);
  if (scheme !== 'file' && rnd.chance(0.2)) s += rnd.pick([':80', ':443', ':8443', ':21', ':0', ':65535', ':']);
  const n = rnd.int(6);
  for (let i = 0; i < n; i++) s += '/' + rnd.pick(CLEAN_SEGMENTS);
  if (rnd.chance(0.3)) s += '?' + rnd.pick(['', 'a=1', 'standalone=1&sv=1.0.0.2', 'x', '?', 'a/b', '..']);
  if (rnd.chance(0.2)) s += '#' + rnd.pick(['', 'top', 'a/b', '..', '#']);
  return s;
}

function generateClean(seed, count) {
  const rnd = makeRandom(seed);
  const cases = [];
  for (let i = 0; i < count; i++) {
    if (rnd.chance(0.7)) {
      cases.push({ input: clean(rnd), base: null });
    } else {
      const base = clean(rnd);
      let input = '';
      const n = 1 + rnd.int(4);
      for (let k = 0; k < n; k++) input += (k || rnd.chance(0.3) ? '/' : '') + rnd.pick(CLEAN_SEGMENTS);
      cases.push({ input, base });
    }
  }
  return cases;
}

// Relative inputs against bases that are themselves generated (those `accepts` takes), so that every
// kind of host, port, credentials and path gets copied from a base.
function generateAgainstGeneratedBases(seed, count, accepts) {
  const rnd = makeRandom(seed);
  const cases = [];
  while (cases.length < count) {
    const base = absolute(rnd);
    if (!accepts(base)) continue;
    const input = rnd.chance(0.8) ? relative(rnd) : absolute(rnd);
    cases.push({ input: sprinkle(rnd, input), base });
  }
  return cases;
}

// The differential test's inputs (and the benchmark's corpus): the classic list, the mixed inputs,
// inputs against generated bases and clean addresses. Generated bases are kept only when `accepts`
// (the caller's URL parser) takes them, so the same seed gives each caller its own corpus.
function differentialInputs(seed, count, accepts) {
  const { CLASSIC } = require('./classic_inputs');
  return CLASSIC.map(([input, base]) => ({ input, base: base ?? null }))
    .concat(generate(seed, count))
    .concat(generateAgainstGeneratedBases(seed + 1, Math.ceil(count / 5), accepts))
    .concat(generateClean(seed + 2, Math.ceil(count / 5)).filter(({ base }) => base === null || accepts(base)));
}

module.exports = { generate, generateAgainstGeneratedBases, generateClean, differentialInputs, BASES };
