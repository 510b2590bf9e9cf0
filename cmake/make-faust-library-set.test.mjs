// Tests of make-faust-library-set.mjs.
// usage: node make-faust-library-set.test.mjs <release dir> <tonquill.lib>
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  CHANGES, EXCLUDED, EditError, LIBRARY_SET, editLibrary, loadedLibraries, makeLibrarySet,
  pinLoads, removeDefinition, removeLoadLine, replaceParallelOperators,
} from './make-faust-library-set.mjs';

const [releaseDir, ownLibrary] = process.argv.slice(2);
const script = path.join(path.dirname(fileURLToPath(import.meta.url)), 'make-faust-library-set.mjs');
const tests = [];
const test = (name, body) => tests.push([name, body]);

const fixture = [
  'x = 1;',
  '',
  '//=====================Section=====================',
  '',
  '//-------`(co.)keep_before`--------',
  '// Kept.',
  '//--------------------------------',
  'keep_before = _;',
  '',
  '//-------`(co.)gone`--------',
  '// Documentation of gone.',
  '//',
  '// ```',
  '// gone_test = co.gone(2);',
  '// ```',
  '//--------------------------------',
  'declare gone author "Someone";',
  'declare gone license "GPL-3.0-only";',
  'gone(n) = par(i, n, _)',
  'with {',
  '    helper = 1;',
  '};',
  '',
  '',
  '//-------`(co.)keep_after`--------',
  'keep_after = gone_not;',
  '',
].join('\n');

test('a removal takes the documentation, declarations, body and following blank lines', () => {
  const result = removeDefinition(fixture, 'f.lib', { name: 'gone', licence: 'GPL-3.0-only' });
  assert.equal(result, [
    'x = 1;', '', '//=====================Section=====================', '',
    '//-------`(co.)keep_before`--------', '// Kept.', '//--------------------------------',
    'keep_before = _;', '', '//-------`(co.)keep_after`--------', 'keep_after = gone_not;', '',
  ].join('\n'));
  // The last definition of a file runs to its end.
  const last = removeDefinition(fixture, 'f.lib', { name: 'keep_after' });
  assert.ok(last.endsWith('};\n\n'));
  const unspaced = removeDefinition('x = 1;\n//---`(co.)y`---\ny = 2;\n', 'f.lib', { name: 'y' });
  assert.equal(unspaced, 'x = 1;\n');
});

test('a removal fails loudly when the definition is not what the note says', () => {
  const cases = [
    [{ name: 'missing' }, /expected one documentation header for missing, found 0/],
    [{ name: 'gone', licence: 'MIT' }, /gone does not declare the licence MIT/],
    [{ name: 'gone', uses: 'mo.shockTrigger' }, /gone does not use mo.shockTrigger/],
    [{ name: 'keep_before' }, null],
  ];
  for (const [removal, message] of cases) {
    if (message)
      assert.throws(() => removeDefinition(fixture, 'f.lib', removal), (e) => e instanceof EditError && message.test(e.message));
    else
      assert.doesNotThrow(() => removeDefinition(fixture, 'f.lib', removal));
  }
  const twice = `${fixture}\n//-------\`(co.)gone\`--------\ngone = 2;\n`;
  assert.throws(() => removeDefinition(twice, 'f.lib', { name: 'gone' }), /found 2/);
  const bodyElsewhere = fixture.replace('gone(n) = par(i, n, _)', '// moved');
  assert.throws(() => removeDefinition(bodyElsewhere, 'f.lib', { name: 'gone' }), /not where its documentation is/);
  const definedTwice = `${fixture}gone = 3;\n`;
  assert.throws(() => removeDefinition(definedTwice, 'f.lib', { name: 'gone' }), /still defined/);
});

test('a load line must be there exactly once', () => {
  const text = 'a = library("a.lib");\nmo = library("motion.lib");\nb = 2;\n';
  assert.equal(removeLoadLine(text, 'f.lib', 'mo = library("motion.lib");'), 'a = library("a.lib");\nb = 2;\n');
  assert.throws(() => removeLoadLine(text, 'f.lib', 'mi = library("mi.lib");'), /found it 0 times/);
  assert.throws(() => removeLoadLine(text + text, 'f.lib', 'mo = library("motion.lib");'), /found it 2 times/);
});

test('the parallel operators must be where the release has them', () => {
  assert.throws(() => replaceParallelOperators('parallelOp(op,1) = _;\n', 'basics.lib'), /Parallel Operators/);
});

test('pinning matches the engine: directory parts dropped, other loads left alone', () => {
  const text = 'ba = library("basics.lib");\nimport( "../old/maths.lib" );\nimport("x.dsp");\ncomponent("my-lib.lib");';
  assert.equal(pinLoads(text, '/opt/libs//'),
    'ba = library("/opt/libs/basics.lib");\nimport( "/opt/libs/maths.lib" );\nimport("x.dsp");\ncomponent("my-lib.lib");');
});

if (releaseDir && ownLibrary) {
  const release = (file) => fs.readFileSync(path.join(releaseDir, file), 'utf8');
  const set = makeLibrarySet(releaseDir, ownLibrary);

  test('the set is the 50 files in table order, without the excluded four', () => {
    assert.deepEqual([...set.keys()], LIBRARY_SET);
    assert.equal(set.size, 50);
    for (const file of EXCLUDED)
      assert.ok(!set.has(file), file);
    for (const [file, text] of set)
      for (const lib of loadedLibraries(text))
        assert.ok(set.has(lib) && !EXCLUDED.includes(lib), `${file} loads ${lib}`);
  });

  test('43 files are the release bytes and tonquill.lib is ours', () => {
    const unchanged = LIBRARY_SET.filter((f) => !(f in CHANGES) && f !== 'tonquill.lib');
    assert.equal(unchanged.length, 43);
    for (const file of unchanged)
      assert.equal(set.get(file), release(file), file);
    assert.equal(set.get('tonquill.lib'), fs.readFileSync(ownLibrary, 'utf8'));
  });

  test('each changed file starts with its change note, then the release text', () => {
    const notes = {
      'all.lib': ['// Removed lines that load: mi.lib, motion.lib.'],
      'stdfaust.lib': ['// Removed lines that load: mi.lib, motion.lib.', '// Added the tql environment for tonquill.lib.'],
      'basics.lib': [
        '// Removed: processArray (AGPL-3.0-only); tabulateNd (AGPL-3.0-only).',
        "// Replaced with Tonquill's own MIT-licensed versions: parallelOp, parallelMax, parallelMin, parallelMean, parallelRMS.",
      ],
      'compressors.lib': [`// Removed: ${[
        'ratio2strength', 'strength2ratio', 'peak_compression_gain_mono_db', 'peak_compression_gain_N_chan_db',
        'FFcompressor_N_chan', 'FBcompressor_N_chan', 'FBFFcompressor_N_chan', 'RMS_compression_gain_mono_db',
        'RMS_compression_gain_N_chan_db', 'RMS_FBFFcompressor_N_chan', 'RMS_FBcompressor_peak_limiter_N_chan',
        'peak_compression_gain_mono', 'peak_compression_gain_N_chan', 'RMS_compression_gain_mono',
        'RMS_compression_gain_N_chan', 'peak_expansion_gain_N_chan_db', 'peak_expansion_gain_mono_db',
        'expander_N_chan', 'expanderSC_N_chan', 'limiter_lad_N', 'limiter_lad_mono', 'limiter_lad_stereo',
        'limiter_lad_quad', 'limiter_lad_bw'].map((n) => `${n} (GPL-3.0-only)`).join('; ')}.`],
      'demos.lib': [
        '// Removed: vital_rev_demo (GPL-3.0-only); kb_rom_rev1_demo (GPL-3.0-only); jprev_demo (GPL-2.0-or-later); '
          + 'greyhole_demo (GPL-2.0-or-later); shock_trigger_demo (uses mo.shockTrigger from removed motion.lib); '
          + 'projected_gravity_demo (uses mo.projectedGravity from removed motion.lib); '
          + 'total_accel_demo (uses mo.totalAccel from removed motion.lib); '
          + 'orientation6_demo (uses mo.orientation6 from removed motion.lib); '
          + 'motion_wrapper_demo (uses mo.shockTrigger from removed motion.lib).',
        '// Removed lines that load: motion.lib.',
      ],
      'reverbs.lib': ['// Removed: vital_rev (GPL-3.0-only); kb_rom_rev1 (GPL-3.0-only).'],
    };
    assert.deepEqual(Object.keys(notes).sort(), Object.keys(CHANGES).sort());
    for (const [file, lines] of Object.entries(notes)) {
      const head = ['// Modified by Tonquill for distribution in its plugin.', ...lines].map((l) => `${l}\n`).join('');
      const text = set.get(file);
      assert.ok(text.startsWith(head), file);
      const firstReleaseLine = release(file).split('\n')[0];
      assert.equal(text.slice(head.length).split('\n')[0], firstReleaseLine, file);
    }
  });

  test('all.lib imports the 37 libraries and stdfaust.lib binds tql last', () => {
    assert.deepEqual(loadedLibraries(set.get('all.lib')), [
      'aanl', 'analyzers', 'basics', 'compressors', 'debug', 'delays', 'demos', 'dx7', 'env', 'lfo',
      'operator', 'pitchenv', 'envelopes', 'fds', 'filters', 'hoa', 'hysteresis', 'interpolators',
      'linearalgebra', 'maths', 'misceffects', 'noises', 'oscillators', 'phaflangers', 'physmodels',
      'quantizers', 'reducemaps', 'reverbs', 'routes', 'signals', 'soundfiles', 'spats', 'synths',
      'vaeffects', 'version', 'wdmodels', 'webaudio'].map((n) => `${n}.lib`));
    const environments = [...set.get('stdfaust.lib').matchAll(/^(\w+) = library\("(\w+\.lib)"\);$/gm)].map((m) => `${m[1]} ${m[2]}`);
    assert.deepEqual(environments, [
      'aa aanl', 'sf all', 'an analyzers', 'ba basics', 'co compressors', 'db debug', 'de delays',
      'dm demos', 'dx dx7', 'en envelopes', 'fd fds', 'fi filters', 'ho hoa', 'hy hysteresis',
      'it interpolators', 'la linearalgebra', 'ma maths', 'ef misceffects', 'no noises', 'os oscillators',
      'pf phaflangers', 'pl platform', 'pm physmodels', 'qu quantizers', 'rm reducemaps', 're reverbs',
      'ro routes', 'sp spats', 'si signals', 'so soundfiles', 'sy synths', 've vaeffects', 'vl version',
      'wa webaudio', 'wd wdmodels', 'tql tonquill'].map((e) => `${e}.lib`));
    assert.ok(set.get('stdfaust.lib').endsWith('\n// Added by Tonquill: its own building blocks.\ntql = library("tonquill.lib");\n'));
  });

  test('removed definitions are gone and everything else of the changed files stays', () => {
    for (const [file, change] of Object.entries(CHANGES)) {
      const text = set.get(file);
      for (const { name } of change.remove ?? []) {
        assert.doesNotMatch(text, new RegExp(`^(declare\\s+)?${name}\\b`, 'm'), `${file}: ${name}`);
        assert.doesNotMatch(text, new RegExp(`\`\\(\\w+\\.\\)${name}\``), `${file}: ${name}`);
      }
      const definitions = (t) => new Set([...t.matchAll(/^([A-Za-z_]\w*)\s*(?:\(|=)/gm)].map((m) => m[1]));
      const removed = new Set((change.remove ?? []).map((r) => r.name));
      for (const name of definitions(release(file)))
        if (!removed.has(name))
          assert.ok(definitions(text).has(name) || ['mi', 'mo'].includes(name), `${file} lost ${name}`);
    }
    const basics = set.get('basics.lib');
    assert.match(basics, /^parallelOp\(op,n\) = parallelOp\(op,h\), parallelOp\(op,n-h\) : op$/m);
    for (const name of ['parallelOp', 'parallelMax', 'parallelMin', 'parallelMean', 'parallelRMS']) {
      assert.match(basics, new RegExp(`^declare ${name} author "Tonquill";\\ndeclare ${name} licence "MIT";$`, 'm'));
      assert.doesNotMatch(basics, new RegExp(`^declare ${name} (copyright|licence "GPL)`, 'm'));
    }
    assert.doesNotMatch(basics, /section contributed by Bart Brouns \(bart@magnetophon.nl\)\.\n\/\/ spdx-license-identifier: gpl-3.0\n\/\/ copyright \(c\) 2020/);
  });

  test('the build step stops with a message when a definition to remove is missing', () => {
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tonquill-libset-'));
    try {
      const broken = path.join(tmp, 'release');
      fs.cpSync(releaseDir, broken, { recursive: true });
      const reverbs = path.join(broken, 'reverbs.lib');
      fs.writeFileSync(reverbs, fs.readFileSync(reverbs, 'utf8').replaceAll('kb_rom_rev1', 'kb_rom_rev2'));
      const out = path.join(tmp, 'out');
      const run = spawnSync(process.execPath, [script, broken, ownLibrary, out], { encoding: 'utf8' });
      assert.equal(run.status, 1);
      assert.match(run.stderr, /reverbs\.lib: expected one documentation header for kb_rom_rev1, found 0/);
      assert.ok(!fs.existsSync(out));

      const good = spawnSync(process.execPath, [script, releaseDir, ownLibrary, path.join(tmp, 'set'), path.join(tmp, 'pinned')], { encoding: 'utf8' });
      assert.equal(good.status, 0, good.stderr);
      assert.deepEqual(fs.readdirSync(path.join(tmp, 'set')).sort(), [...LIBRARY_SET].sort());
      const pinned = path.join(tmp, 'pinned');
      assert.equal(fs.readFileSync(path.join(pinned, 'all.lib'), 'utf8'), pinLoads(set.get('all.lib'), pinned));

      // A second run leaves unchanged files alone and removes anything else.
      const old = Math.floor(Date.now() / 1000) - 3600;
      fs.utimesSync(path.join(tmp, 'set', 'maths.lib'), old, old);
      fs.writeFileSync(path.join(tmp, 'set', 'stray.lib'), '');
      assert.equal(spawnSync(process.execPath, [script, releaseDir, ownLibrary, path.join(tmp, 'set')]).status, 0);
      assert.equal(fs.statSync(path.join(tmp, 'set', 'maths.lib')).mtimeMs, old * 1000);
      assert.ok(!fs.existsSync(path.join(tmp, 'set', 'stray.lib')));
    } finally {
      fs.rmSync(tmp, { recursive: true, force: true });
    }
  });
} else {
  console.error('no release folder given: only the fixture tests run');
  process.exitCode = 1;
}

let failed = 0;
for (const [name, body] of tests) {
  try {
    body();
    console.log(`ok   ${name}`);
  } catch (e) {
    ++failed;
    console.log(`FAIL ${name}\n${e.stack}`);
  }
}
console.log(`${tests.length - failed} of ${tests.length} passed`);
if (failed)
  process.exitCode = 1;
