// Parses one XMLTV file with one of the two npm baselines and prints one JSON line:
// {"name", "programmes", "ms", "peakBytes"}. Time covers the parse only (the file is read as text
// first); peakBytes is the process's peak resident size minus its size before reading.
import fs from 'node:fs';

const [, , which, file] = process.argv;
const before = process.memoryUsage().rss;
const text = fs.readFileSync(file, 'utf8');

let parse;
if (which === '@iptv/xmltv') {
  const { parseXmltv } = await import('@iptv/xmltv');
  parse = (t) => parseXmltv(t).programmes.length;
} else if (which === 'epg-parser') {
  const parser = (await import('epg-parser')).default;
  parse = (t) => parser.parse(t).programs.length;
} else {
  console.error(`unknown parser ${which}`);
  process.exit(2);
}

const start = performance.now();
const programmes = parse(text);
const ms = performance.now() - start;
const peakBytes = process.resourceUsage().maxRSS * 1024 - before;
console.log(JSON.stringify({ name: which, programmes, ms, peakBytes }));
