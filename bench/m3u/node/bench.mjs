// Parses one playlist file with one of the two npm baselines and prints one JSON line:
// {"name", "channels", "medianMs", "minMs", "peakBytes"}. Time covers the parse only (the file
// is read first); peakBytes is the process's peak resident size minus its size before reading.
import fs from 'node:fs';

const [, , which, file, runsText = '3'] = process.argv;
const runs = Number(runsText);
const before = process.memoryUsage().rss;
const text = fs.readFileSync(file, 'utf8');

let parse;
if (which === '@iptv/playlist') {
  const { parseM3U } = await import('@iptv/playlist');
  parse = (t) => parseM3U(t).channels.length;
} else if (which === 'iptv-playlist-parser') {
  const parser = (await import('iptv-playlist-parser')).default;
  parse = (t) => parser.parse(t).items.length;
} else {
  console.error(`unknown parser ${which}`);
  process.exit(2);
}

const times = [];
let channels = 0;
for (let i = 0; i < runs; i++) {
  const start = performance.now();
  channels = parse(text);
  times.push(performance.now() - start);
}
times.sort((a, b) => a - b);
const peakBytes = process.resourceUsage().maxRSS * 1024 - before;
console.log(JSON.stringify({ name: which, channels, medianMs: times[Math.floor(times.length / 2)], minMs: times[0], peakBytes }));
