'use strict';
// Writes the pattern differential test's cases: the capability table's grant texts and variants of
// them, each tested by urlpattern-polyfill against page addresses full of look-alikes.
//   node node_pattern_expect.js <out.json> [platform origin] [second origin] [platform domain]
const fs = require('fs');
const path = require('path');
const { URLPattern } = require(path.join(__dirname, '..', 'node_modules', 'urlpattern-polyfill'));

// The grant texts are compiled with the capability table's defaults: an absent or empty query or
// fragment, and an absent or empty path or the path "/", match anything.
function compileGrant(text) {
  const parsed = new URLPattern(text);
  const init = {};
  for (const k of ['protocol', 'username', 'password', 'hostname', 'port', 'pathname', 'search', 'hash'])
    init[k] = parsed[k];
  // The getters give the protocol lower-cased; compiling again from it would drop a default port that
  // the text's own spelling of the scheme ("HTTPS") keeps, so the text's spelling goes back in.
  const written = text.slice(0, Math.max(0, text.indexOf(':')));
  if (written.toLowerCase() === init.protocol) init.protocol = written;
  if (init.search === '') init.search = '*';
  if (init.hash === '') init.hash = '*';
  if (init.pathname === '' || init.pathname === '/') init.pathname = '*';
  return new URLPattern(init);
}

function grantTexts(origin, second, domain) {
  const host = new URL(origin).hostname;
  const secondHost = new URL(second).hostname;
  const upper = (s) => s.toUpperCase();
  const texts = [origin, second, `https://*.${domain}`];
  for (const h of [host, secondHost, `*.${domain}`]) {
    texts.push(`https://${h}/`, `https://${h}/*`, `https://${h}:443`, `https://${h}:443/`, `https://${h}:8443`,
      `http://${h}`, `HTTPS://${upper(h)}`, `https://${h}/app/*`, `https://${h}/app/corvanta?standalone=1&sv=*`,
      `https://${h}/app/corvanta?*#*`, `https://${h}#top`, `https://${h}?x=1`, `https://${h}:*`, `*://${h}`,
      `https://*@${h}`);
  }
  texts.push(`https://*.*.${domain}`, `https://*${domain}`, `https://*`, `https://${domain}`,
    `https://app.*.${domain.split('.').slice(1).join('.') || domain}`, `wss://${host}`, `https://xn--pp-6kc.${domain}`,
    `https://ａｐｐ.${domain}`, `https://${host}.`, `HTTPS://${host}:443`, `https://${host}:0443`, `https://${host}:00443/`);
  // Texts that must not compile.
  texts.push(`/app/*`, '', `https://exa mple.${domain}`, `https://${host}:65536`, `https://${host}:8a`, `https://[::1`,
    `https://${host}\\x`, `ht tp://${host}`, `https://${host.replace('.', '%2E')}`,
    `https://a<b.${domain}`, `https://a^b.${domain}`, `https://a|b.${domain}`, `https://a b.${domain}`);
  return [...new Set(texts)];
}

function addresses(origin, second, domain) {
  const host = new URL(origin).hostname;
  const secondHost = new URL(second).hostname;
  const label = host.split('.')[0];
  const [first, ...rest] = domain.split('.');
  const out = [];
  const paths = ['/', '/app/corvanta?standalone=1&sv=1.0.0.2', '/x/y?q=1#f', '', '?only', '#only',
    '/%2e%2e/x', '/app/', '/APP/Corvanta'];
  for (const h of [host, secondHost, `deep.a.${domain}`, `${label}.${domain}`]) {
    for (const p of paths) out.push(`https://${h}${p}`);
  }
  const lookalikes = [
    domain, `${domain}.`, `evil${domain}`, `${label}${domain}`, `${host}.evil.test`, `${host}evil.test`,
    `${host}.`, `${host}..`, host.toUpperCase(), `${label.toUpperCase()}.${domain}`, `.${domain}`, `..${domain}`,
    host.replace(/\./g, '%2E'), host.replace(/\./g, '%2e'), `${label}%2E${domain}`, `${label}.${first}%2e${rest.join('.')}`,
    host.replace(/\./g, '\u3002'), host.replace(/\./g, '\uff0e'), `${host}\u3002`,
    [...host].map((c) => (c >= 'a' && c <= 'z' ? String.fromCodePoint(c.codePointAt(0) + 0xfee0) : c)).join(''),
    host.replace('a', '\u0430'), host.replace('p', '\u0440'), `xn--pp-6kc.${domain}`, `${label}\u200b.${domain}`,
    `${label}\u00ad.${domain}`, `${label}.${domain}\u00ad`, `*.${domain}`, `%2A.${domain}`, `${label}.${domain.toUpperCase()}`,
    `${label}.${first}\u0301.${rest.join('.')}`, `${host}:443`, `${host}:0443`, `${host}:8443`, `${host}:80`, `${host}:`,
    `${host}:65535`, `${host}:65536`, `user@${host}`, `user:pw@${host}`, `:@${host}`, `${host}@evil.test`,
    `${host}:443@evil.test`, `evil.test\\@${host}`, `evil.test/${host}`, `evil.test?${host}`, `evil.test#${host}`,
    `${host}%00`, `${host}%20`, `${host} `, `${host}\t`, `[::1]`, '127.0.0.1', '0x7f.1', `${host}.127.0.0.1`,
    `${domain}.evil.test`, `${first}.${rest.join('.')}`, `sub.${host}`, `a.b.c.${domain}`, `${label}-${first}.${rest.join('.')}`,
    `${host.slice(0, -1)}`, `${host}s`,
  ];
  for (const h of lookalikes) {
    out.push(`https://${h}/`, `https://${h}/app/corvanta?standalone=1&sv=1.0.0.2#x`);
  }
  for (const scheme of ['http', 'HTTPS', 'Https', 'wss', 'ws', 'ftp', 'file', 'blob:https', 'javascript', 'sc']) {
    out.push(`${scheme}://${host}/`, `${scheme}://x.${domain}/a`);
  }
  out.push(`https:${host}/`, `https:/${host}/`, `https:\\\\${host}\\`, `https:///${host}/`, `//${host}/`, `/${host}`,
    `blob:${origin}/uuid`, `${origin}`, `${origin}/`, `${second}/api`, `${origin}\t/x`, ` ${origin}/ `,
    `${origin}/#`, `${origin}/?`, `${origin}/?#`, 'about:blank', 'data:text/html,x', '', 'not a url');
  return [...new Set(out)];
}

function main() {
  const [out, origin = 'https://app.lumor.example', second = 'https://api.lumor.example', domain = 'lumor.example'] =
    process.argv.slice(2);
  if (!out) {
    process.stderr.write('usage: node node_pattern_expect.js <out.json> [origin] [second origin] [domain]\n');
    process.exit(2);
  }
  const urls = addresses(origin, second, domain);
  const patterns = [];
  for (const text of grantTexts(origin, second, domain)) {
    let p;
    try {
      p = compileGrant(text);
    } catch (e) {
      patterns.push({ pattern: text, compiles: false, tests: [] });
      continue;
    }
    patterns.push({ pattern: text, compiles: true, tests: urls.map((u) => ({ url: u, match: p.test(u) })) });
  }
  fs.writeFileSync(out, JSON.stringify({ reference: 'urlpattern-polyfill ' + require(path.join(__dirname, '..',
    'node_modules', 'urlpattern-polyfill', 'package.json')).version + ` on node ${process.version}`, patterns }));
  process.stdout.write(`${patterns.length} patterns x ${urls.length} addresses\n`);
}

main();
