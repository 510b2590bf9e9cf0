// Makes Tonquill's 50-file Faust library set from the release library texts:
// 43 files as released, six edited (removed definitions and loads, own parallel
// operators in basics.lib, the tql environment in stdfaust.lib), plus tonquill.lib.
//
// usage: node make-faust-library-set.mjs <release dir> <tonquill.lib> <set dir> [<pinned dir>]
//
// <set dir> receives the 50 texts as they are embedded in the plug-in; their paths are printed
// in table order, one a line. <pinned dir>, when given, receives the same texts with every
// library load pointing into <pinned dir>.
// Anything the edits expect and do not find stops the build with a message.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const LIBRARY_SET = [
  'aanl.lib', 'all.lib', 'analyzers.lib', 'basics.lib', 'compressors.lib', 'debug.lib',
  'delays.lib', 'demos.lib', 'dx7.lib', 'effect.lib', 'env.lib', 'envelopes.lib', 'fds.lib',
  'filter.lib', 'filters.lib', 'hoa.lib', 'hysteresis.lib', 'instruments.lib',
  'interpolators.lib', 'lfo.lib', 'linearalgebra.lib', 'math.lib', 'maths.lib', 'maxmsp.lib',
  'misceffects.lib', 'music.lib', 'noises.lib', 'operator.lib', 'oscillator.lib',
  'oscillators.lib', 'phaflangers.lib', 'physmodels.lib', 'pitchenv.lib', 'platform.lib',
  'tonquill.lib', 'quantizers.lib', 'reducemaps.lib', 'reverbs.lib', 'routes.lib', 'sf.lib',
  'signals.lib', 'soundfiles.lib', 'spats.lib', 'stdfaust.lib', 'synths.lib', 'tonestacks.lib',
  'vaeffects.lib', 'version.lib', 'wdmodels.lib', 'webaudio.lib',
];

export const OWN_LIBRARY = 'tonquill.lib';
export const EXCLUDED = ['doc.lib', 'mi.lib', 'motion.lib', 'tubes.lib'];

const MODIFIED = '// Modified by Tonquill for distribution in its plugin.';

const motionDemo = (fn) => ({ uses: `mo.${fn}`, reason: `uses mo.${fn} from removed motion.lib` });
const licensed = (licence) => ({ licence, reason: licence });

const gpl3 = licensed('GPL-3.0-only');
const compressorRemovals = [
  'ratio2strength', 'strength2ratio', 'peak_compression_gain_mono_db',
  'peak_compression_gain_N_chan_db', 'FFcompressor_N_chan', 'FBcompressor_N_chan',
  'FBFFcompressor_N_chan', 'RMS_compression_gain_mono_db', 'RMS_compression_gain_N_chan_db',
  'RMS_FBFFcompressor_N_chan', 'RMS_FBcompressor_peak_limiter_N_chan',
  'peak_compression_gain_mono', 'peak_compression_gain_N_chan', 'RMS_compression_gain_mono',
  'RMS_compression_gain_N_chan', 'peak_expansion_gain_N_chan_db', 'peak_expansion_gain_mono_db',
  'expander_N_chan', 'expanderSC_N_chan', 'limiter_lad_N', 'limiter_lad_mono',
  'limiter_lad_stereo', 'limiter_lad_quad', 'limiter_lad_bw',
].map((name) => ({ name, ...gpl3 }));

// What changes in each edited file. Removals are listed in the order of the change note.
export const CHANGES = {
  'all.lib': {
    removeLoads: [['import("mi.lib");', 'mi.lib'], ['import("motion.lib");', 'motion.lib']],
  },
  'stdfaust.lib': {
    removeLoads: [['mi = library("mi.lib");', 'mi.lib'], ['mo = library("motion.lib");', 'motion.lib']],
    append: '// Added by Tonquill: its own building blocks.\ntql = library("tonquill.lib");\n',
    note: '// Added the tql environment for tonquill.lib.',
  },
  'basics.lib': {
    remove: [
      { name: 'processArray', ...licensed('AGPL-3.0-only') },
      { name: 'tabulateNd', ...licensed('AGPL-3.0-only') },
    ],
    replaceParallelOperators: true,
    note: "// Replaced with Tonquill's own MIT-licensed versions: parallelOp, parallelMax, parallelMin, parallelMean, parallelRMS.",
  },
  'compressors.lib': {
    remove: compressorRemovals,
  },
  'demos.lib': {
    remove: [
      { name: 'vital_rev_demo', ...gpl3 },
      { name: 'kb_rom_rev1_demo', ...gpl3 },
      { name: 'jprev_demo', ...licensed('GPL-2.0-or-later') },
      { name: 'greyhole_demo', ...licensed('GPL-2.0-or-later') },
      { name: 'shock_trigger_demo', ...motionDemo('shockTrigger') },
      { name: 'projected_gravity_demo', ...motionDemo('projectedGravity') },
      { name: 'total_accel_demo', ...motionDemo('totalAccel') },
      { name: 'orientation6_demo', ...motionDemo('orientation6') },
      { name: 'motion_wrapper_demo', ...motionDemo('shockTrigger') },
    ],
    removeLoads: [['mo = library("motion.lib");', 'motion.lib']],
  },
  'reverbs.lib': {
    remove: [{ name: 'vital_rev', ...gpl3 }, { name: 'kb_rom_rev1', ...gpl3 }],
  },
};

export class EditError extends Error {}

function fail(message) {
  throw new EditError(message);
}

function escapeRegExp(s) {
  return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

const docHeader = /^\/\/-+\s*`\(\w+\.\)\w+`/;
const sectionHeader = /^(\/\/={3,}|\/\/#{3,}|\/{6,})/;

// Removes one definition: from its documentation header up to the next documentation or
// section header, which takes its comment, declarations, body and the blank lines after it.
export function removeDefinition(text, file, removal) {
  const { name } = removal;
  const lines = text.split('\n');
  const header = new RegExp(`^//-+\\s*\`\\(\\w+\\.\\)${escapeRegExp(name)}\``);
  const starts = [];
  lines.forEach((line, i) => { if (header.test(line)) starts.push(i); });
  if (starts.length !== 1)
    fail(`${file}: expected one documentation header for ${name}, found ${starts.length}`);

  const start = starts[0];
  let end = start + 1;
  while (end < lines.length && !docHeader.test(lines[end]) && !sectionHeader.test(lines[end]))
    ++end;

  const block = lines.slice(start, end).join('\n');
  const definition = new RegExp(`^${escapeRegExp(name)}\\s*[(=]`, 'm');
  if (!definition.test(block))
    fail(`${file}: the definition of ${name} is not where its documentation is`);
  if (removal.licence) {
    const declared = new RegExp(`^declare\\s+${escapeRegExp(name)}\\s+licen[cs]e\\s+"${escapeRegExp(removal.licence)}"`, 'm');
    if (!declared.test(block))
      fail(`${file}: ${name} does not declare the licence ${removal.licence}`);
  }
  if (removal.uses && !block.includes(`${removal.uses}(`))
    fail(`${file}: ${name} does not use ${removal.uses}`);

  let result = [...lines.slice(0, start), ...lines.slice(end)].join('\n');
  if (end === lines.length && text.endsWith('\n') && !result.endsWith('\n'))
    result += '\n';
  const leftover = new RegExp(`^(declare\\s+)?${escapeRegExp(name)}\\b`, 'm');
  if (leftover.test(result))
    fail(`${file}: ${name} is still defined after its removal`);
  return result;
}

export function removeLoadLine(text, file, line) {
  const pattern = new RegExp(`^${escapeRegExp(line)}[ \\t]*\\n`, 'gm');
  const found = text.match(pattern);
  if (!found || found.length !== 1)
    fail(`${file}: expected the line ${line} once, found it ${found ? found.length : 0} times`);
  return text.replace(pattern, '');
}

const RELEASE_PARALLEL_START = [
  '//========================================================================================',
  '// section contributed by Bart Brouns (bart@magnetophon.nl).',
  '// spdx-license-identifier: gpl-3.0',
  '// copyright (c) 2020 Bart Brouns',
  '',
  '//=================================Parallel Operators=========================================',
].join('\n');
const RELEASE_PARALLEL_END = '//////////////////////////////////Deprecated Functions';

const OWN_PARALLEL_OPERATORS = `//=================================Parallel Operators=========================================
// Provides various operations on N parallel inputs using a high order
// \`parallelOp(op,N)\` function:
//
// * \`parallelMax(N)\`: the max of N parallel inputs
// * \`parallelMin(N)\`: the min of N parallel inputs
// * \`parallelMean(N)\`: the mean of N parallel inputs
// * \`parallelRMS(N)\`: the RMS of N parallel inputs
//========================================================================================

//-----------------------------\`(ba.)parallelOp\`-----------------------------
// Combine N parallel inputs into one output with a binary operation \`op\` that is
// commutative and associative, such as \`max\`, \`min\` or \`+\`. The inputs are
// combined as a balanced tree: the first int(N/2) inputs and the remaining ones are
// reduced separately, then \`op\` combines the two results.
//
// #### Usage
//
// \`\`\`
// si.bus(N) : parallelOp(op,N) : _
// \`\`\`
//
// Where:
//
// * \`op\`: a commutative and associative binary operation
// * \`N\`: the number of parallel inputs known at compile time
//
// #### Test
// \`\`\`
// ba = library("basics.lib");
// parallelOp_test = (0.2, 0.5, 0.1) : ba.parallelOp(max, 3);
// \`\`\`
//----------------------------------------------------
parallelOp(op,1) = _;
parallelOp(op,2) = op;
parallelOp(op,n) = parallelOp(op,h), parallelOp(op,n-h) : op
with {
    h = int(n/2);
};

declare parallelOp author "Tonquill";
declare parallelOp licence "MIT";


//---------------------------\`(ba.)parallelMax\`---------------------------------
// The maximum of N parallel inputs.
//
// #### Usage
//
// \`\`\`
// si.bus(N) : parallelMax(N) : _
// \`\`\`
//
// Where:
//
// * \`N\`: the number of parallel inputs known at compile time
//
// #### Test
// \`\`\`
// ba = library("basics.lib");
// parallelMax_test = (0.2, 0.5, 0.1) : ba.parallelMax(3);
// \`\`\`
//----------------------------------------------------
parallelMax(n) = parallelOp(max,n);

declare parallelMax author "Tonquill";
declare parallelMax licence "MIT";


//---------------------------\`(ba.)parallelMin\`---------------------------------
// The minimum of N parallel inputs.
//
// #### Usage
//
// \`\`\`
// si.bus(N) : parallelMin(N) : _
// \`\`\`
//
// Where:
//
// * \`N\`: the number of parallel inputs known at compile time
//
// #### Test
// \`\`\`
// ba = library("basics.lib");
// parallelMin_test = (0.2, 0.5, 0.1) : ba.parallelMin(3);
// \`\`\`
//----------------------------------------------------
parallelMin(n) = parallelOp(min,n);

declare parallelMin author "Tonquill";
declare parallelMin licence "MIT";


//---------------------------\`(ba.)parallelMean\`---------------------------------
// The mean of N parallel inputs: their sum divided by N.
//
// #### Usage
//
// \`\`\`
// si.bus(N) : parallelMean(N) : _
// \`\`\`
//
// Where:
//
// * \`N\`: the number of parallel inputs known at compile time
//
// #### Test
// \`\`\`
// ba = library("basics.lib");
// parallelMean_test = (0.2, 0.5, 0.1) : ba.parallelMean(3);
// \`\`\`
//----------------------------------------------------
parallelMean(n) = parallelOp(+,n) : /(n);

declare parallelMean author "Tonquill";
declare parallelMean licence "MIT";


//---------------------------\`(ba.)parallelRMS\`---------------------------------
// The RMS of N parallel inputs: the square root of the mean of their squares.
//
// #### Usage
//
// \`\`\`
// si.bus(N) : parallelRMS(N) : _
// \`\`\`
//
// Where:
//
// * \`N\`: the number of parallel inputs known at compile time
//
// #### Test
// \`\`\`
// ba = library("basics.lib");
// parallelRMS_test = (0.2, 0.5, 0.1) : ba.parallelRMS(3);
// \`\`\`
//----------------------------------------------------
parallelRMS(n) = par(i,n,(_ <: *)) : parallelMean(n) : sqrt;

declare parallelRMS author "Tonquill";
declare parallelRMS licence "MIT";

`;

// Replaces the release's parallel operator section, with its contributor's header,
// by our own implementations.
export function replaceParallelOperators(text, file) {
  const start = text.indexOf(RELEASE_PARALLEL_START);
  if (start < 0 || text.indexOf(RELEASE_PARALLEL_START, start + 1) >= 0)
    fail(`${file}: the section "Parallel Operators" is not where it was expected`);
  const end = text.indexOf(RELEASE_PARALLEL_END, start);
  if (end < 0)
    fail(`${file}: no section follows "Parallel Operators"`);

  const section = text.slice(start, end);
  for (const name of ['parallelOp', 'parallelMax', 'parallelMin', 'parallelMean', 'parallelRMS'])
    if (!new RegExp(`^${name}\\(`, 'm').test(section))
      fail(`${file}: ${name} is not defined in the section "Parallel Operators"`);
  const stray = section.match(/^[A-Za-z_]\w*\s*[(=]/gm).filter((d) => !/^parallel(Op|Max|Min|Mean|RMS)\(/.test(d));
  if (stray.length)
    fail(`${file}: the section "Parallel Operators" defines more than expected: ${stray.join(', ')}`);
  return text.slice(0, start) + OWN_PARALLEL_OPERATORS + text.slice(end);
}

export function changeNote(change) {
  const lines = [MODIFIED];
  if (change.remove)
    lines.push(`// Removed: ${change.remove.map((r) => `${r.name} (${r.reason})`).join('; ')}.`);
  if (change.removeLoads)
    lines.push(`// Removed lines that load: ${change.removeLoads.map(([, lib]) => lib).join(', ')}.`);
  if (change.note)
    lines.push(change.note);
  return lines.map((l) => `${l}\n`).join('');
}

export function editLibrary(file, text) {
  const change = CHANGES[file];
  if (!change)
    return text;
  let result = text;
  for (const removal of change.remove ?? [])
    result = removeDefinition(result, file, removal);
  for (const [line] of change.removeLoads ?? [])
    result = removeLoadLine(result, file, line);
  if (change.replaceParallelOperators)
    result = replaceParallelOperators(result, file);
  if (change.append) {
    if (!result.endsWith('\n'))
      fail(`${file}: does not end with a line feed`);
    result += change.append;
  }
  return changeNote(change) + result;
}

const loadPattern = /\b(library|import|component)(\s*\(\s*")([^"]*\/)?([A-Za-z0-9_]+\.lib)("\s*\))/g;

export function loadedLibraries(text) {
  return [...text.matchAll(loadPattern)].map((m) => m[4]);
}

// The same rewrite as tonquill::pinLibraryLoads.
export function pinLoads(text, dir) {
  const folder = dir.replace(/\\/g, '/').replace(/\/+$/, '');
  return text.replace(loadPattern, (_m, keyword, open, _dir, name, close) => `${keyword}${open}${folder}/${name}${close}`);
}

// The 50 texts in table order, as a Map from file name to text.
export function makeLibrarySet(releaseDir, ownLibraryPath) {
  const set = new Map();
  for (const file of LIBRARY_SET) {
    const source = file === OWN_LIBRARY ? ownLibraryPath : path.join(releaseDir, file);
    if (!fs.existsSync(source))
      fail(`missing ${source}`);
    set.set(file, editLibrary(file, fs.readFileSync(source, 'utf8')));
  }
  for (const [file, text] of set)
    for (const lib of loadedLibraries(text))
      if (!set.has(lib))
        fail(`${file} loads ${lib}, which is not in the library set`);
  return set;
}

// Writes the texts into dir, touching only files whose bytes differ, and removes other files.
export function writeLibraryFolder(dir, texts) {
  fs.mkdirSync(dir, { recursive: true });
  for (const entry of fs.readdirSync(dir, { withFileTypes: true }))
    if (!texts.has(entry.name))
      fs.rmSync(path.join(dir, entry.name), { recursive: true, force: true });
  for (const [file, text] of texts) {
    const target = path.join(dir, file);
    const bytes = Buffer.from(text, 'utf8');
    if (fs.existsSync(target) && fs.readFileSync(target).equals(bytes))
      continue;
    const temp = `${target}.tmp-${process.pid}`;
    fs.writeFileSync(temp, bytes);
    fs.renameSync(temp, target);
  }
}

function main(argv) {
  const [releaseDir, ownLibrary, setDir, pinnedDir] = argv;
  if (!releaseDir || !ownLibrary || !setDir) {
    console.error('usage: make-faust-library-set.mjs <release dir> <tonquill.lib> <set dir> [<pinned dir>]');
    return 2;
  }
  try {
    const set = makeLibrarySet(releaseDir, ownLibrary);
    writeLibraryFolder(setDir, set);
    for (const file of set.keys())
      console.log(path.join(setDir, file));
    if (pinnedDir) {
      const folder = path.resolve(pinnedDir);
      writeLibraryFolder(folder, new Map([...set].map(([file, text]) => [file, pinLoads(text, folder)])));
    }
  } catch (e) {
    console.error(`make-faust-library-set: ${e instanceof EditError ? e.message : e.stack}`);
    return 1;
  }
  return 0;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url))
  process.exitCode = main(process.argv.slice(2));
