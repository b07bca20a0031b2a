'use strict';
// Node's side of the URL parse benchmark: writes the corpus the C++ side reads (the differential
// test's generated inputs that Node parses) and times Node's URL on it in the same run. Node's URL is
// the speed reference only; the differential test checks answers against whatwg-url.
//   node node_url_bench.js <corpus.json> <passes>
const fs = require('fs');
const path = require('path');
const reference = path.join(__dirname, '..', '..', 'tests', 'url-reference');
const { differentialInputs } = require(path.join(reference, 'url_generator'));

function parses(c) {
  try {
    return c.base === null ? new URL(c.input) : new URL(c.input, c.base);
  } catch (e) {
    return null;
  }
}

function main() {
  const [out, passesText = '20'] = process.argv.slice(2);
  const passes = Number(passesText);
  // Generated bases are kept when Node takes them, so every timed input has a base Node parses.
  const all = differentialInputs(20261231, 50000, (text) => URL.canParse(text));
  // Failures cost Node an exception each, which is not parsing: only inputs Node accepts are timed.
  const corpus = all.filter((c) => parses(c) !== null);
  fs.writeFileSync(out, JSON.stringify(corpus));
  let bytes = 0;
  for (const c of corpus) bytes += Buffer.byteLength(c.input) + (c.base === null ? 0 : Buffer.byteLength(c.base));

  let sink = 0;
  const run = () => {
    const t0 = process.hrtime.bigint();
    for (const c of corpus) {
      const u = c.base === null ? new URL(c.input) : new URL(c.input, c.base);
      sink += u.href.length;
    }
    return Number(process.hrtime.bigint() - t0);
  };
  for (let i = 0; i < 3; i++) run();  // warm the JIT up
  const times = [];
  for (let i = 0; i < passes; i++) times.push(run());
  process.stdout.write(JSON.stringify({ inputs: corpus.length, bytes, pass_ns: times, sink }) + '\n');
}

main();
