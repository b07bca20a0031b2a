'use strict';
// Writes the differential test's cases: generated URL parser inputs with what Node's URL makes of them.
//   node node_url_expect.js <out.json> [seed] [count]
const fs = require('fs');
const { differentialInputs } = require('./url_generator');

const GETTERS = ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname', 'port', 'pathname',
  'search', 'hash'];

function expect(input, base) {
  let u;
  try {
    u = base === null ? new URL(input) : new URL(input, base);
  } catch (e) {
    return { input, base, ok: false };
  }
  const out = { input, base, ok: true };
  for (const g of GETTERS) out[g] = u[g];
  return out;
}

function main() {
  const [out, seedText = '20261231', countText = '50000'] = process.argv.slice(2);
  if (!out) {
    process.stderr.write('usage: node node_url_expect.js <out.json> [seed] [count]\n');
    process.exit(2);
  }
  const seed = Number(seedText);
  const count = Number(countText);
  const inputs = differentialInputs(seed, count);
  const cases = inputs.map(({ input, base }) => expect(input, base));
  // What the reference makes of each base on its own, for a base that only one side accepts.
  const bases = {};
  for (const { base } of inputs) if (base !== null && !(base in bases)) bases[base] = expect(base, null);
  fs.writeFileSync(out, JSON.stringify({ reference: `node ${process.version}`, seed, cases, bases }));
  process.stdout.write(`${cases.length} cases from node ${process.version} (seed ${seed})\n`);
}

main();
