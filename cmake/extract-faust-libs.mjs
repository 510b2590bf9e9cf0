// Extracts the Faust release library texts from the faustwasm package.
// usage: node extract-faust-libs.mjs <libfaust-wasm dir> <output dir>
import fs from 'node:fs';
import path from 'node:path';

const [srcDir, outDir] = process.argv.slice(2);
if (!srcDir || !outDir) {
  console.error('usage: extract-faust-libs.mjs <libfaust-wasm dir> <output dir>');
  process.exit(2);
}

const js = fs.readFileSync(path.join(srcDir, 'libfaust-wasm.js'), 'utf8');
const data = fs.readFileSync(path.join(srcDir, 'libfaust-wasm.data'));
const entry = /\{filename:"\/usr\/share\/faust\/([A-Za-z0-9_]+\.lib)",start:(\d+),end:(\d+)\}/g;

fs.mkdirSync(outDir, { recursive: true });
let count = 0;
for (const m of js.matchAll(entry)) {
  const start = Number(m[2]);
  const end = Number(m[3]);
  if (!(start < end && end <= data.length)) {
    console.error(`bad range for ${m[1]}: ${start}..${end}`);
    process.exit(1);
  }
  const out = path.join(outDir, m[1]);
  const bytes = data.subarray(start, end);
  if (!fs.existsSync(out) || !fs.readFileSync(out).equals(bytes))
    fs.writeFileSync(out, bytes);
  ++count;
}

const expected = 53;
if (count !== expected) {
  console.error(`expected ${expected} library files, found ${count}`);
  process.exit(1);
}
const version = fs.readFileSync(path.join(outDir, 'version.lib'), 'utf8');
if (!/version\s*=\s*2\s*,(?:\s*\/\/[^\n]*)?\s*74\s*,(?:\s*\/\/[^\n]*)?\s*0\s*;/.test(version)) {
  console.error('version.lib is not library version 2.74.0');
  process.exit(1);
}
