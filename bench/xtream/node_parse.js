// Baseline for the Xtream list benchmark: what a JavaScript player pays for JSON.parse alone.
// Usage: node node_parse.js <iterations> <file>...; prints one JSON line per file with the best
// time in milliseconds.
'use strict';
const fs = require('fs');
const iterations = parseInt(process.argv[2], 10);
for (const file of process.argv.slice(3)) {
  const text = fs.readFileSync(file, 'utf8');
  let best = Infinity;
  let items = 0;
  for (let i = 0; i < iterations; i++) {
    const start = process.hrtime.bigint();
    const value = JSON.parse(text);
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    items = value.length;
    if (ms < best) best = ms;
  }
  console.log(JSON.stringify({ file, bestMs: best, items }));
}
