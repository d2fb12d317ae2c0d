// Fuzzes morvel.mjs's run() from Node: random options (valid and not) and
// random texts (the examples, the test suite's programs and the fuzz corpus,
// mutated with the fuzz dictionary's tokens, spliced and cut, or raw bytes).
// Every run must keep the module's promises:
//   - a bad option throws a RangeError (TypeError for onOutput) naming it,
//     and a good one never throws;
//   - the status is 0, 1 or 3; stdout is within outputLimit and the module's
//     cap, stdoutLength counts at least as much, onOutput gets every byte
//     counted, in order, starting with stdout;
//   - tracing changes neither the output nor the status; the events are
//     well formed (kinds, offsets inside the text, depths, frames, output
//     counts that never go back) and within maxEvents;
//   - the learner's check gives findings in order, inside the text;
//   - a run that ended within its bound ends alike with no bound, and (one
//     case in eight, when MORVEL_NATIVE is given) as the native morvel does.
// A failing case is written to a JSON file that --replay runs again.
//
// node fuzz.mjs [--seconds S] [--runs N] [--seed N] [--out DIR] [--replay FILE]
// Environment: MORVEL_WEB_DIR (the built site), MORVEL_EXAMPLES; optional
// MORVEL_SEEDS, MORVEL_CORPUS (dirs of programs), MORVEL_DICT, MORVEL_NATIVE.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync, mkdirSync, existsSync, mkdtempSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

const { values: args } = parseArgs({
  options: {
    seconds: { type: 'string', default: '30' },
    runs: { type: 'string', default: '0' },
    seed: { type: 'string', default: process.env.MORVEL_FUZZ_SEED ?? '1' },
    out: { type: 'string', default: tmpdir() },
    replay: { type: 'string' },
  },
});

const webDir = process.env.MORVEL_WEB_DIR;
assert.ok(webDir, 'MORVEL_WEB_DIR (the built site) is not set');
const { loadMorvel, DEFAULT_MAX_EVENTS } = await import(pathToFileURL(join(webDir, 'morvel.mjs')));
let morvel = await loadMorvel();
const encoder = new TextEncoder();

// xorshift128+, so that a seed gives the same cases on every machine.
function generator(seed) {
  let a = BigInt.asUintN(64, BigInt(seed) * 0x9e3779b97f4a7c15n + 1n);
  let b = BigInt.asUintN(64, a * 0xbf58476d1ce4e5b9n + 7n);
  const next = () => {
    let x = a;
    const y = b;
    a = y;
    x ^= BigInt.asUintN(64, x << 23n);
    b = x ^ y ^ (x >> 17n) ^ (y >> 26n);
    return Number(BigInt.asUintN(64, b + y) >> 11n) / 2 ** 53;
  };
  const int = (n) => Math.floor(next() * n);
  return { next, int, pick: (list) => list[int(list.length)], chance: (p) => next() < p };
}

function programsIn(dir) {
  if (!dir || !existsSync(dir)) return [];
  return readdirSync(dir)
    .filter((f) => !f.endsWith('.out') && !f.endsWith('.in'))
    .map((f) => {
      const bytes = readFileSync(join(dir, f));
      const cut = bytes.indexOf(Buffer.from([0, 0])); // "TEXT\0\0INPUT" seeds
      return new Uint8Array(cut < 0 ? bytes : bytes.subarray(0, cut));
    });
}

function dictionary(file) {
  const tokens = ['int', 'char', 'if', 'else', 'while', 'for', 'return', 'end', 'main', 'print', 'puts',
    'putch', 'getche', 'getnum', '(', ')', '{', '}', ';', ',', '=', '==', '/*', '*/', '"', "'", '\r\n'];
  if (!file || !existsSync(file)) return tokens.map((t) => encoder.encode(t));
  for (const line of readFileSync(file, 'latin1').split('\n')) {
    const m = /^"(.*)"$/.exec(line.trim());
    if (m) tokens.push(m[1].replace(/\\x([0-9a-fA-F]{2})/g, (_, h) => String.fromCharCode(parseInt(h, 16))));
  }
  return tokens.map((t) => Uint8Array.from(t, (c) => c.charCodeAt(0) & 0xff));
}

const corpus = [
  ...programsIn(process.env.MORVEL_EXAMPLES),
  ...programsIn(process.env.MORVEL_SEEDS),
  ...programsIn(process.env.MORVEL_CORPUS),
];
const tokens = dictionary(process.env.MORVEL_DICT);
assert.ok(corpus.length > 0, 'no programs to start from (MORVEL_EXAMPLES)');

const concat = (...parts) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
};

function mutate(rng, bytes) {
  const at = () => rng.int(bytes.length + 1);
  switch (rng.int(7)) {
    case 0: { // a token in
      const i = at();
      return concat(bytes.subarray(0, i), rng.pick(tokens), bytes.subarray(i));
    }
    case 1: { // a stretch out
      const i = at();
      return concat(bytes.subarray(0, i), bytes.subarray(Math.min(bytes.length, i + 1 + rng.int(40))));
    }
    case 2: { // a stretch repeated
      const i = at();
      const j = Math.min(bytes.length, i + 1 + rng.int(60));
      return concat(bytes.subarray(0, j), bytes.subarray(i, j), bytes.subarray(j));
    }
    case 3: { // a byte changed
      if (!bytes.length) return bytes;
      const copy = bytes.slice();
      copy[rng.int(copy.length)] = rng.chance(0.5) ? rng.int(256) : rng.pick(tokens)[0] ?? 0;
      return copy;
    }
    case 4: { // spliced with another program
      const other = rng.pick(corpus);
      return concat(bytes.subarray(0, at()), other.subarray(rng.int(other.length + 1)));
    }
    case 5: { // nesting
      const i = at();
      const n = rng.pick([10, 200, 499, 501, 2000]);
      const open = encoder.encode(rng.pick(['(', 'f(', '-', 'if (1) { ', '{']).repeat(n));
      return concat(bytes.subarray(0, i), open, bytes.subarray(i));
    }
    default: // cut
      return bytes.subarray(0, at());
  }
}

function randomText(rng) {
  if (rng.chance(0.05)) return Uint8Array.from({ length: rng.int(3000) }, () => rng.int(256));
  let bytes = rng.pick(corpus);
  for (let n = rng.int(6); n > 0; --n) bytes = mutate(rng, bytes);
  // Now and then as the editor would give it: a string with LF line ends.
  if (rng.chance(0.2)) return new TextDecoder().decode(bytes).replace(/\r\n/g, '\n');
  return bytes;
}

function randomInput(rng) {
  const choices = ['', '42\r\n', '-7\r\n12\r\n', 'abc\r\n', '99999999999\r\n', '\u00e9t\u00e9\n'];
  if (rng.chance(0.2)) return Uint8Array.from({ length: rng.int(200) }, () => rng.int(256));
  return rng.pick(choices).repeat(1 + rng.int(4));
}

const BAD_COUNTS = [-1, -Infinity, 0.5, NaN, '3', null, 3n, {}, true];
const TOO_LARGE = { maxEvents: 2 ** 53, maxStatements: 2 ** 63, outputLimit: 2 ** 28 + 1 };
const UNBOUNDED = [0, Infinity, 2 ** 62, 2 ** 63 - 1024];

function randomOptions(rng) {
  const options = { trace: rng.chance(0.6) };
  if (rng.chance(0.4)) options.keep = 'last';
  if (rng.chance(0.7)) options.maxEvents = rng.pick([0, 1, 10, 1000, 20000, 2 ** 31, Infinity, rng.int(5000)]);
  options.maxStatements = 1 + rng.int(rng.pick([100, 10000, 200000]));
  if (rng.chance(0.6)) options.outputLimit = rng.pick([0, 1, 100, 4096, 1 << 20, Infinity, rng.int(10000)]);
  if (rng.chance(0.3)) options.onOutput = true; // replaced by a collector
  let bad = null;
  if (rng.chance(0.1)) {
    const name = rng.pick(['maxEvents', 'maxStatements', 'outputLimit', 'onOutput', 'keep']);
    if (name === 'onOutput') options.onOutput = rng.pick(['f', 1, {}]);
    else if (name === 'keep') options.keep = rng.pick(['all', '', 1, null]);
    else options[name] = rng.chance(0.8) ? rng.pick(BAD_COUNTS) : TOO_LARGE[name];
    bad = name;
  }
  return { options, bad };
}

const KINDS = new Set(['statement', 'call', 'return', 'error']);

function checkEvents(r, options) {
  const limit = options.maxEvents ?? DEFAULT_MAX_EVENTS;
  assert.ok(r.events.length <= limit, `${r.events.length} events past maxEvents ${limit}`);
  // A ring always has the newest events: it is cut only at its start.
  if (options.keep === 'last') assert.equal(r.truncated, r.dropped > 0, 'a ring cut but nothing dropped');
  else assert.equal(r.dropped, 0, 'events dropped while keeping the first');
  let output = 0;
  for (const [i, e] of r.events.entries()) {
    const where = `event ${i} (${e.kind})`;
    assert.ok(KINDS.has(e.kind), `${where}: unknown kind`);
    assert.ok(Number.isInteger(e.offset) && e.offset >= 0 && e.offset <= r.text.length, `${where}: offset ${e.offset}`);
    assert.ok(Number.isInteger(e.line) && e.line >= 0, `${where}: line ${e.line}`);
    // Depth 0: an error found before main runs.
    assert.ok(e.depth >= (e.kind === 'error' ? 0 : 1) && e.depth <= 101, `${where}: depth ${e.depth}`);
    if (e.kind === 'statement') assert.equal(e.frames.length, e.depth, `${where}: frames and depth differ`);
    assert.ok(e.output >= output && e.output <= r.stdoutLength, `${where}: output count ${e.output}`);
    output = e.output;
    if (e.kind === 'call' || e.kind === 'return') assert.equal(typeof e.name, 'string', `${where}: no name`);
    if (e.kind === 'error') assert.equal(typeof e.message, 'string', `${where}: no message`);
    for (const v of [...e.globals, ...e.frames.flatMap((f) => f.locals)])
      assert.ok(typeof v.name === 'string' && Number.isInteger(v.value) && typeof v.isChar === 'boolean', `${where}: a variable`);
  }
}

const reports = new Set(); // the error messages met: a rough measure of coverage
const scratch = mkdtempSync(join(tmpdir(), 'morvel-web-fuzz-'));

function runNative(text, input) {
  const file = join(scratch, 'prog.c');
  const inputFile = join(scratch, 'prog.in');
  writeFileSync(file, text);
  writeFileSync(inputFile, input);
  const r = spawnSync('sh', ['-c', `exec "$0" "$1" < "$2"`, process.env.MORVEL_NATIVE, file, inputFile],
    { timeout: 10000, maxBuffer: 64 << 20 });
  if (r.error) return null;
  return { stdout: r.stdout, status: r.status };
}

const asBytes = (v) => (typeof v === 'string' ? encoder.encode(v) : v);
const sourceBytes = (v) => (typeof v === 'string' ? encoder.encode(v.replace(/\r?\n/g, '\r\n')) : v);
const same = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;

// The learner's check on the same text: findings in order, inside the text.
function checkFindings(text) {
  const length = asBytes(text).length;
  let last = 0;
  for (const f of morvel.check(text)) {
    assert.ok(['error', 'warning', 'note'].includes(f.severity) && typeof f.id === 'string', `finding ${f.id}`);
    assert.ok(f.start.offset >= last && f.start.offset <= f.end.offset && f.end.offset <= length, `finding ${f.id}: its range`);
    assert.ok(f.start.line >= 1 && f.start.column >= 1 && f.end.line >= f.start.line, `finding ${f.id}: its place`);
    if (f.replacement !== null)
      assert.ok(f.replaceStart <= f.replaceEnd && f.replaceEnd <= length, `finding ${f.id}: its replacement`);
    last = f.start.offset;
  }
}

// Runs one case and checks every promise; throws on the first broken one.
function check({ text, input, options: given, bad }, { native = true } = {}) {
  const chunks = [];
  const options = { ...given };
  if (options.onOutput === true) options.onOutput = (bytes) => chunks.push(bytes);
  if (bad) {
    const kind = bad === 'onOutput' ? TypeError : RangeError; // keep too: a value not in its range
    assert.throws(() => morvel.run(text, input, options), (e) => e instanceof kind && e.message.includes(bad),
      `${bad}: ${String(options[bad])} was not refused`);
    return 'refused';
  }
  checkFindings(text);
  const r = morvel.run(text, input, options);
  assert.ok([0, 1, 3].includes(r.status), `status ${r.status}`);
  const limit = options.outputLimit ?? Infinity;
  assert.ok(r.stdout.length <= Math.min(limit, morvel.outputCap), `stdout of ${r.stdout.length} bytes`);
  assert.ok(r.stdoutLength >= r.stdout.length, 'stdoutLength below the bytes kept');
  if (r.stdoutLength > r.stdout.length) assert.equal(r.stdout.length, Math.min(limit, morvel.outputCap));
  if (options.onOutput) {
    const streamed = Buffer.concat(chunks);
    assert.equal(streamed.length, r.stdoutLength, 'onOutput missed bytes');
    assert.ok(same(streamed.subarray(0, r.stdout.length), r.stdout), 'onOutput and stdout differ');
  }
  if (options.trace) {
    checkEvents(r, options);
    const plain = morvel.run(text, input, { ...options, trace: false, onOutput: undefined });
    assert.deepEqual([plain.status, plain.stdoutLength], [r.status, r.stdoutLength], 'tracing changed the run');
    assert.ok(same(plain.stdout, r.stdout), 'tracing changed the output');
  }
  if (r.status === 3) return 'bounded';
  const unbounded = morvel.run(text, input, { outputLimit: options.outputLimit, maxStatements: UNBOUNDED[r.stdoutLength % 4] });
  assert.deepEqual([unbounded.status, unbounded.stdoutLength], [r.status, r.stdoutLength], 'the bound changed a run that ended within it');
  if (r.events?.at(-1)?.kind === 'error') reports.add(r.events.at(-1).message);
  if (native && process.env.MORVEL_NATIVE && r.stdoutLength === r.stdout.length) {
    const native = runNative(sourceBytes(text), asBytes(input));
    if (native) {
      assert.equal(r.status, native.status, 'the native status differs');
      assert.ok(same(r.stdout, native.stdout), 'the native output differs');
    }
  }
  return 'ended';
}

function caseFile(entry) {
  const enc = (v) => (typeof v === 'string' ? { string: v } : { base64: Buffer.from(v).toString('base64') });
  const options = Object.fromEntries(Object.entries(entry.options).map(([k, v]) => [k,
    typeof v === 'number' && !Number.isFinite(v) ? String(v) : typeof v === 'bigint' ? `${v}n` : v]));
  return JSON.stringify({ text: enc(entry.text), input: enc(entry.input), options, bad: entry.bad }, null, 1);
}

function fromCaseFile(json) {
  const data = JSON.parse(json);
  const dec = (v) => (v.string !== undefined ? v.string : new Uint8Array(Buffer.from(v.base64, 'base64')));
  const options = Object.fromEntries(Object.entries(data.options).map(([k, v]) => [k,
    v === 'Infinity' ? Infinity : v === '-Infinity' ? -Infinity : v === 'NaN' ? NaN
      : typeof v === 'string' && /^-?\d+n$/.test(v) ? BigInt(v.slice(0, -1)) : v]));
  return { text: dec(data.text), input: dec(data.input), options, bad: data.bad ?? null };
}

if (args.replay) {
  const entry = fromCaseFile(readFileSync(args.replay, 'utf8'));
  console.log(`replaying ${args.replay}: ${check(entry)}`);
  process.exit(0);
}

const seed = Number(args.seed);
const rng = generator(seed);
const seconds = Number(args.seconds);
const maxRuns = Number(args.runs);
const started = Date.now();
const counts = { ended: 0, bounded: 0, refused: 0 };
let runs = 0;
for (; (maxRuns === 0 || runs < maxRuns) && Date.now() - started < seconds * 1000; ++runs) {
  const entry = { text: randomText(rng), input: randomInput(rng), ...randomOptions(rng) };
  try {
    // The native comparison costs a process: one case in eight.
    ++counts[check(entry, { native: runs % 8 === 0 })];
  } catch (error) {
    mkdirSync(args.out, { recursive: true });
    const file = join(args.out, `web-fuzz-seed${seed}-run${runs}.json`);
    writeFileSync(file, caseFile(entry));
    console.error(`finding in run ${runs} (seed ${seed}): ${error?.stack ?? error}\nthe case: ${file} (--replay it)`);
    process.exit(1);
  }
}
const secs = ((Date.now() - started) / 1000).toFixed(1);
console.log(`web fuzz: ${runs} runs in ${secs} s, seed ${seed}: ${counts.ended} ended, ${counts.bounded} stopped ` +
  `at maxStatements, ${counts.refused} refused bad options, ${reports.size} distinct error reports; no finding`);
