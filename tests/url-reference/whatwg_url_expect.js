'use strict';
// Writes the differential test's cases: generated URL parser inputs with what the URL Standard's
// reference implementation (the whatwg-url package, pinned in tests/package-lock.json) makes of them.
//   node whatwg_url_expect.js <out.json> [seed] [count]
const fs = require('fs');
const path = require('path');
const { differentialInputs } = require('./url_generator');

function reference() {
  try {
    return {
      whatwg: require('whatwg-url'),
      version: require('whatwg-url/package.json').version,
      tr46: require('tr46/package.json'),
    };
  } catch (e) {
    process.stderr.write(`the whatwg-url package is not installed (${e.message.split('\n')[0]}); ` +
      `run npm ci in ${path.join(__dirname, '..')} (scripts/setup does)\n`);
    process.exit(3);
  }
}

const GETTERS = ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname', 'port', 'pathname',
  'search', 'hash'];

function main() {
  const [out, seedText = '20261231', countText = '50000'] = process.argv.slice(2);
  if (!out) {
    process.stderr.write('usage: node whatwg_url_expect.js <out.json> [seed] [count]\n');
    process.exit(2);
  }
  const { whatwg, version, tr46 } = reference();
  const expect = (input, base) => {
    let u;
    try {
      u = base === null ? new whatwg.URL(input) : new whatwg.URL(input, base);
    } catch (e) {
      if (!(e instanceof TypeError)) throw e;
      return { input, base, ok: false };
    }
    const got = { input, base, ok: true };
    for (const g of GETTERS) got[g] = u[g];
    return got;
  };
  const accepts = (text) => whatwg.URL.canParse(text);
  const seed = Number(seedText);
  const count = Number(countText);
  const inputs = differentialInputs(seed, count, accepts);
  const cases = inputs.map(({ input, base }) => expect(input, base));
  const name = `whatwg-url ${version} (tr46 ${tr46.version}, Unicode ${tr46.unicodeVersion})`;
  fs.writeFileSync(out, JSON.stringify({ reference: name, seed, cases }));
  process.stdout.write(`${cases.length} cases from ${name} (seed ${seed})\n`);
}

main();
