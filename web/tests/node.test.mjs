// morvel.mjs in Node 20: the same stdout bytes and exit status as the native
// morvel for every example and every program the test suite runs; how
// strings become program bytes; runs independent of the ones before; the
// trace's events and its cut; deep nesting reported, never an engine crash.
//
// Environment: MORVEL_WEB_DIR (the built site), MORVEL_NATIVE (the native
// morvel built with the same nesting limit), MORVEL_SEEDS (the suite's
// programs, each "TEXT\0\0INPUT" or "TEXT"), MORVEL_EXAMPLES.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync, existsSync, mkdtempSync, openSync, closeSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { pathToFileURL } from 'node:url';
import { KINDS } from '../tools/nest-depth.mjs';

const env = (name) => {
  const value = process.env[name];
  assert.ok(value, `${name} is not set (run this test through ctest)`);
  return value;
};
const webDir = env('MORVEL_WEB_DIR');
const native = env('MORVEL_NATIVE');
const seeds = env('MORVEL_SEEDS');
const examples = env('MORVEL_EXAMPLES');
const nestLimit = Number(env('MORVEL_NEST_LIMIT'));

const { loadMorvel, decodeRecording } = await import(pathToFileURL(join(webDir, 'morvel.mjs')));
const morvel = await loadMorvel();
const scratch = mkdtempSync(join(tmpdir(), 'morvel-web-'));
const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const text = (bytes) => Buffer.from(bytes).toString('utf8');
const crlf = (s) => s.replace(/\n/g, '\r\n');

// The native morvel's bytes and status for a program file's bytes; null
// when it does not end within `ms` milliseconds.
function runNative(program, input, ms) {
  const file = join(scratch, 'prog.c');
  const inputFile = join(scratch, 'prog.in');
  writeFileSync(file, program);
  writeFileSync(inputFile, input);
  // Input from a file: a program that reads none may end before a pipe is written.
  const stdin = openSync(inputFile, 'r');
  const r = spawnSync(native, [file], { stdio: [stdin, 'pipe', 'pipe'], timeout: ms, maxBuffer: 256 << 20 });
  closeSync(stdin);
  if (r.error?.code === 'ETIMEDOUT') return null;
  assert.equal(r.error, undefined, `native morvel failed to start: ${r.error}`);
  return { stdout: latin1(r.stdout), status: r.status };
}

// Which runs are endless is told by a bound on statements, never by the
// time a run took: on a loaded machine a short run may take seconds.
function assertSameAsNative(program, input, what) {
  const bounded = morvel.run(program, input, { maxStatements: 2_000_000 });
  if (bounded.status !== 3) {
    // It ends: natively too, given all the time it needs.
    const expected = runNative(program, input, 300_000);
    assert.notEqual(expected, null, `${what}: ends under wasm but not natively`);
    assert.deepEqual({ stdout: latin1(bounded.stdout), status: bounded.status }, expected, what);
    return 'same';
  }
  // Long or endless: compared in full when the native run ends soon.
  const expected = runNative(program, input, 5000);
  if (expected === null) return 'endless';
  const got = morvel.run(program, input);
  assert.deepEqual({ stdout: latin1(got.stdout), status: got.status }, expected, what);
  return 'same';
}

function splitSeed(seed) {
  const cut = seed.indexOf(Buffer.from([0, 0]));
  return cut < 0 ? [seed, Buffer.alloc(0)] : [seed.subarray(0, cut), seed.subarray(cut + 2)];
}

const asBytes = (buffer) => new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.length);

test('every example gives its .out file and the native bytes and status', () => {
  const names = readdirSync(examples).filter((f) => f.endsWith('.c'));
  assert.ok(names.length >= 5, `only ${names.length} examples found in ${examples}`);
  for (const name of names) {
    const base = join(examples, name.slice(0, -2));
    const program = asBytes(readFileSync(`${base}.c`));
    const input = existsSync(`${base}.in`) ? asBytes(readFileSync(`${base}.in`)) : new Uint8Array(0);
    const r = morvel.run(program, input);
    assert.equal(latin1(r.stdout), latin1(readFileSync(`${base}.out`)), name);
    assert.equal(r.status, 0, name);
    assertSameAsNative(program, input, name);
  }
});

test('every program of the test suite gives the native bytes and status', () => {
  const files = readdirSync(seeds);
  assert.ok(files.length > 100, `only ${files.length} test-suite programs in ${seeds}`);
  const outcomes = { same: 0, endless: 0 };
  for (const file of files) {
    const [program, input] = splitSeed(readFileSync(join(seeds, file)));
    ++outcomes[assertSameAsNative(asBytes(program), asBytes(input), `test-suite program ${file}`)];
  }
  // An endless program or two is expected (the suite bounds those runs).
  assert.ok(outcomes.endless <= 5, `${outcomes.endless} programs never ended natively`);
});

test('hostile texts give the native bytes and status', () => {
  const loop = 'int main()\n{\n  int i;\n  while (i < 3) {\n    print(i);\n    i = i + 1;\n  }\n  return 0;\n}\n';
  const bytesOf = (s) => new TextEncoder().encode(s);
  const big = bytesOf(crlf(loop) + '/*' + 'x'.repeat(1 << 20) + '*/\r\n');
  const binary = new Uint8Array(4096).map((_, i) => (i * 7919 + 13) & 0xff);
  const cases = [
    ['1 MB text', big],
    ['binary bytes', binary],
    ['zero byte in main', bytesOf(crlf('int main()\n{\n  print(1);\n\0  print(2);\n}\n'))],
    ['bytes above 127', bytesOf(crlf('int main()\n{\n  puts("h\u00e9llo \u00fc");\n  print(\u00e9);\n}\n'))],
    ['Ctrl-Z at the end', bytesOf(crlf(loop) + '\x1a')],
    ['empty', new Uint8Array(0)],
  ];
  for (const [what, program] of cases) assertSameAsNative(program, new Uint8Array(0), what);
});

test('a string source has its bare LF line ends turned into CR LF', () => {
  const lf = 'int main()\n{\n  int x;\n  x = 2;\n  print(x * 21);\n  return y;\n}\n';
  const fromFile = morvel.run(new TextEncoder().encode(crlf(lf)), '');
  const cases = [
    ['bare LF', lf],
    ['CR LF already there', crlf(lf)],
    ['mixed', lf.replace('\n', '\r\n')],
  ];
  for (const [what, source] of cases) assert.deepEqual(morvel.run(source, ''), fromFile, what);
  // The report counts the converted line ends: the error is in line 5 (the sixth line).
  assert.match(text(fromFile.stdout), /^42 \r?\nnot a variable in line 5\r?\n/);
  // Bytes run as they are: with bare LFs every line is line 0.
  assert.match(text(morvel.run(new TextEncoder().encode(lf), '').stdout), /in line 0/);
  // Strings are UTF-8 (getche gives bytes above 127 as negative numbers);
  // the input string is not converted.
  const echo = 'int main()\n{\n  int c;\n  c = getche();\n  while (c != -1) {\n    print(c);\n    c = getche();\n  }\n}\n';
  assert.equal(text(morvel.run(echo, '\u00e9\r\n\n').stdout), '-61 -87 13 10 10 ');
  assert.throws(() => morvel.run(42, ''), TypeError);
});

test('each run is independent of the ones before it', () => {
  const counter = 'int n;\nint main()\n{\n  n = n + 1;\n  print(n);\n  return 0;\n}\n';
  const first = morvel.run(counter, '');
  const disturbers = [
    ['an error report', 'int main()\n{\n  x = 1;\n}\n'],
    ['nesting too deep', `int main()\n{\n  print(${'('.repeat(nestLimit + 10)}1${')'.repeat(nestLimit + 10)});\n}\n`],
    ['too many nested calls', 'int f(int n)\n{\n  return f(n + 1);\n}\nint main()\n{\n  f(0);\n}\n'],
    ['the work limit', 'int main()\n{\n  while (1) {\n    print(1);\n  }\n}\n'],
    ['end', 'int g;\nint main()\n{\n  g = 5;\n  end;\n}\n'],
  ];
  for (const [what, program] of disturbers) {
    morvel.run(program, '', { maxStatements: 10000, trace: true, maxEvents: 50 });
    assert.deepEqual(morvel.run(counter, ''), first, `after ${what}`);
  }
  assert.equal(text(first.stdout), '1 ');
});

test('the trace records the events in order with the variables after each', () => {
  const program = 'int g;\nint sq(int n)\n{\n  return n * n;\n}\nint main()\n{\n  int a;\n  a = sq(3);\n  g = a + 1;\n  print(g);\n  return 0;\n}\n';
  const t = morvel.run(program, '', { trace: true, maxEvents: 1000 });
  assert.equal(text(t.stdout), '10 ');
  assert.equal(t.truncated, false);
  const brief = t.events.map((e) => [e.kind, e.line, e.depth, e.name ?? null, e.value ?? null]);
  assert.deepEqual(brief, [
    ['call', 6, 1, 'main', null], // just after `main()`: the line's CR is counted
    ['statement', 6, 1, null, null], // main's `{`
    ['statement', 7, 1, null, null], // int a;
    ['statement', 8, 1, null, null], // a = sq(3);
    ['call', 8, 2, 'sq', null],
    ['statement', 2, 2, null, null], // sq's `{`
    ['statement', 3, 2, null, null], // return n * n;
    ['return', 3, 2, 'sq', 9],
    ['statement', 9, 1, null, null], // g = a + 1;
    ['statement', 10, 1, null, null], // print(g);
    ['statement', 11, 1, null, null], // return 0;
    ['return', 11, 1, 'main', 0],
  ]);
  const source = new TextEncoder().encode(crlf(program));
  const at = (e) => text(source.subarray(e.offset, e.offset + 6));
  assert.equal(at(t.events[3]), 'a = sq');
  assert.deepEqual(t.events[4].args, [3]);
  const inSq = t.events[6];
  assert.deepEqual(inSq.frames.map((f) => f.name), ['main', 'sq']);
  assert.deepEqual(inSq.frames[1].locals, [{ name: 'n', value: 3, isChar: false }]);
  const afterAssign = t.events[9]; // before print(g): g was set
  assert.deepEqual(afterAssign.globals, [{ name: 'g', value: 10, isChar: false }]);
  assert.equal(afterAssign.frames[0].locals.find((v) => v.name === 'a').value, 9);
  assert.equal(t.events[10].output, 3); // "10 " written before return 0
  assert.deepEqual(text(t.text), crlf(program));
});

// tests/steps: the step view's statement steps stand on the lines of
// morvel-trace's statements (the trace's steps section checks those): a
// block's { is no step on either side.
test('the step view shows the statements the trace shows, a block\u2019s { as no step', async () => {
  const { buildSteps } = await import(pathToFileURL(join(webDir, 'step-model.mjs')));
  const dir = join(examples, '..', 'tests', 'steps');
  const expected = readFileSync(join(dir, 'blocks.lines'), 'utf8').split('\n')
    .filter((line) => line.trim() && !line.startsWith('#')).map(Number);
  const steps = buildSteps(morvel.run(readFileSync(join(dir, 'blocks.c')), '', { trace: true }));
  assert.deepEqual(steps.filter((s) => s.kind === 'statement').map((s) => s.line + 1), expected);
});

test('an error is an event with its message, and kept after the recording is cut', () => {
  const program = 'int main()\n{\n  int i;\n  while (i < 100) {\n    i = i + 1;\n  }\n  i = 7 / 0;\n}\n';
  const full = morvel.run(program, '', { trace: true });
  const last = full.events.at(-1);
  // The cursor stands on the CR after `;`, which the report's line counts.
  assert.deepEqual([last.kind, last.line, last.message], ['error', 7, 'division by zero']);
  assert.match(text(full.stdout), /^\ndivision by zero in line 7\r?\n/);
  const cut = morvel.run(program, '', { trace: true, maxEvents: 10 });
  assert.equal(cut.events.length, 10);
  assert.deepEqual(cut.error, { offset: last.offset, line: 7, value: last.value, message: 'division by zero' });
});

test('a recording is cut at maxEvents while the run goes on to its end', () => {
  // About ten million events: three per pass.
  const program = 'int main()\n{\n  int i;\n  while (i < 3333333) {\n    i = i + 1;\n  }\n  print(i);\n  return 0;\n}\n';
  const before = process.memoryUsage().rss;
  const t = morvel.run(program, '', { trace: true, maxEvents: 20000 });
  assert.equal(t.events.length, 20000);
  assert.equal(t.truncated, true);
  assert.deepEqual({ stdout: text(t.stdout), status: t.status }, { stdout: '3333333 ', status: 0 });
  assert.ok(process.memoryUsage().rss - before < 256 << 20, 'the recording grew past its bound');
  const untraced = morvel.run(program, '');
  assert.deepEqual([untraced.stdout, untraced.status], [t.stdout, t.status]);
});

test('a recording of a run with many variables is cut by its size too', () => {
  const names = Array.from({ length: 100 }, (_, i) => `g${i}`);
  const program = `int ${names.join(', ')};\nint main()\n{\n  while (g0 < 100000) {\n    g0 = g0 + 1;\n  }\n` +
    '  print(g0);\n}\n';
  for (const keep of ['first', 'last']) {
    const t = morvel.run(program, '', { trace: true, maxEvents: Infinity, keep });
    assert.equal(t.truncated, true);
    assert.ok(t.events.length > 10000 && t.events.length < 100000, `${t.events.length} events kept`);
    assert.equal(t.events.at(-1).globals.length, 100);
    assert.deepEqual([text(t.stdout), t.status], ['100000 ', 0]);
    // The last events are the run's end: the loop's last pass and main's return.
    if (keep === 'last') assert.deepEqual([t.events.at(-1).kind, t.events.at(-1).globals[0].value], ['return', 100000]);
  }
});

test('nesting to the limit is reported, never an engine failure', () => {
  const parens = (n) => `int main()\n{\n  print(${'('.repeat(n)}1${')'.repeat(n)});\n  return 0;\n}\n`;
  const deepCalls = (k) => 'int f(int n)\n{\n  if (n > 0) {\n' +
    `    return ${'('.repeat(k)}f(n - 1)${')'.repeat(k)} + 1;\n  }\n  return 0;\n}\n` +
    'int main()\n{\n  print(f(98));\n  return 0;\n}\n';
  const cases = [
    ['9,000 nested parentheses', parens(9000)],
    ['parentheses just past the limit', parens(nestLimit + 1)],
    ['99 calls deep with nested expressions', deepCalls(80)],
    ['deeply nested blocks', `int main()\n{\n${'if (1) { '.repeat(1100)}print(1);${' }'.repeat(1100)}\n}\n`],
  ];
  for (const [what, program] of cases) {
    for (const trace of [false, true]) {
      const r = morvel.run(program, '', { trace, maxEvents: 100 });
      assert.match(text(r.stdout), /nesting too deep/, `${what}, trace ${trace}`);
      assert.equal(r.status, 1);
    }
  }
  assert.equal(text(morvel.run(parens(nestLimit - 10), '').stdout), '1 ');
});

test('a run nests as deep as its stack allows: run on the caller\'s, runAsync on its own where there is one', async () => {
  const ownLimit = Number(env('MORVEL_OWN_STACK_NEST_LIMIT'));
  assert.deepEqual(morvel.nestLimits, { run: nestLimit, ownStack: ownLimit });
  const parens = (n) => `int main()\n{\n  print(${'('.repeat(n)}1${')'.repeat(n)});\n}\n`;
  // In Node, runAsync runs on a worker thread of its own.
  assert.equal(morvel.ownStack, true);
  const calls = (n) => `int g(int a)\n{\n  return a;\n}\nint main()\n{\n  print(${'g('.repeat(n)}1${')'.repeat(n)});\n}\n`;
  for (const program of [parens(ownLimit - 5), calls(ownLimit - 5), parens(nestLimit + 1)])
    assert.equal(text((await morvel.runAsync(program, '')).stdout), '1 ');
  const past = await morvel.runAsync(parens(ownLimit + 1), '');
  assert.deepEqual([past.status, /nesting too deep/.test(text(past.stdout))], [1, true]);
});

test('runAsync on its thread gives what run gives: the result, the output as written, the options\' errors', async () => {
  const program = 'int main()\n{\n  int i;\n  i = 0;\n  while (i < 3) {\n    print(i);\n    i = i + 1;\n  }\n  print(1 / i - i);\n}\n';
  for (const options of [{}, { trace: true }, { trace: true, keep: 'last', maxEvents: 5 }, { maxStatements: 7 }, { outputLimit: 3 }]) {
    const written = [];
    const got = await morvel.runAsync(program, '', { ...options, onOutput: (bytes) => written.push(...bytes) });
    assert.deepEqual(got, morvel.run(program, '', options), JSON.stringify(options));
    if (!options.outputLimit) assert.deepEqual(Uint8Array.from(written), got.stdout, JSON.stringify(options));
  }
  // Runs asked for at once are served in turn by one thread, each its own.
  const many = ['print(1);', 'puts("two");', 'x = 1;'].map((body) => `int main()\n{\n  ${body}\n}\n`);
  const results = await Promise.all(many.map((p) => morvel.runAsync(p, '', { trace: true })));
  assert.deepEqual(results, many.map((p) => morvel.run(p, '', { trace: true })));
  await assert.rejects(morvel.runAsync(program, '', { keep: 'middle' }), /keep must be 'first' or 'last'/);
  await assert.rejects(morvel.runAsync(program, '', { onOutput: 1 }), /onOutput must be a function/);
});

// The depth the web build promises, up to its limit: parentheses, calls
// and blocks inside main, on Node's own stack and on one of the module's
// own where the engine gives one (runAsync).
test('parentheses, calls and blocks nested to the limit run as the native morvel runs them', async () => {
  const parens = (n) => `int main()\n{\n  print(${'('.repeat(n)}1${')'.repeat(n)});\n}\n`;
  const calls = (n) => `int g(int x)\n{\n  return x;\n}\nint main()\n{\n  print(${'g('.repeat(n)}1${')'.repeat(n)});\n}\n`;
  const blocks = (n) => `int main()\n{\n${'{'.repeat(n)}print(1);${'}'.repeat(n)}\n}\n`;
  for (const n of [nestLimit >> 1, nestLimit - 5]) {
    for (const [what, program] of [['parentheses', parens(n)], ['calls', calls(n)], ['blocks', blocks(n)]]) {
      const expected = runNative(crlf(program), '', 60_000);
      assert.deepEqual(expected, { stdout: '1 ', status: 0 }, `${n} ${what}, natively`);
      for (const trace of [false, true]) {
        const options = { trace, keep: 'last', maxEvents: 200_000 };
        const r = morvel.run(program, '', options);
        assert.deepEqual({ stdout: latin1(r.stdout), status: r.status }, expected, `${n} ${what}, trace ${trace}`);
        const a = await morvel.runAsync(program, '', options);
        assert.deepEqual({ stdout: latin1(a.stdout), status: a.status }, expected, `${n} ${what}, runAsync, trace ${trace}`);
      }
    }
  }
});

// The engine's optimising compiler gives the evaluator larger frames than
// its first compiler does (which the tests above mostly run on): a Node
// that optimises from the first call (--no-liftoff) runs, for every kind
// of nesting, the deepest program the native morvel runs under the limit
// and the next one deeper, traced and not, with the native result.
test('every kind of nesting, at the limit and past it, as the native morvel runs it, in optimised code', () => {
  const cases = [];
  for (const [kind, { source, max }] of Object.entries(KINDS)) {
    const ok = (n) => runNative(crlf(source(n)), '', 60_000).status === 0;
    const push = (n) => cases.push({ what: `${kind} ${n}`, source: crlf(source(n)), expected: runNative(crlf(source(n)), '', 60_000) });
    // Bare blocks take no level: the deepest a file holds runs.
    let [lo, hi] = [1, max];  // lo runs natively, hi does not (the limit's report)
    while (source(hi).length + source(hi).split('\n').length > 9999) --hi;
    if (ok(hi)) {
      push(hi);
      continue;
    }
    assert.ok(ok(lo), `${kind} 1, natively`);
    while (hi - lo > 1) {
      const mid = (lo + hi) >> 1;
      if (ok(mid)) lo = mid;
      else hi = mid;
    }
    push(lo);
    push(hi);
    assert.match(cases.at(-1).expected.stdout, /nesting too deep/, `${kind} ${hi}, natively`);
  }
  const input = join(scratch, 'nesting.json');
  writeFileSync(input, JSON.stringify(cases.map(({ what, source }) => ({ what, source }))));
  const script = join(scratch, 'nesting.mjs');
  writeFileSync(script, `import { readFileSync } from 'node:fs';
const { loadMorvel } = await import(${JSON.stringify(pathToFileURL(join(webDir, 'morvel.mjs')).href)});
const results = [];
let morvel = await loadMorvel();
for (const { what, source } of JSON.parse(readFileSync(process.argv[2], 'utf8'))) {
  for (const trace of [false, true]) {
    try {
      const r = morvel.run(source, '', { trace, keep: 'last', maxEvents: 1000 });
      results.push({ what: what + ', trace ' + trace, stdout: Buffer.from(r.stdout).toString('latin1'), status: r.status });
    } catch (error) {
      results.push({ what: what + ', trace ' + trace, error: error.message });
      morvel = await loadMorvel();
    }
  }
}
console.log(JSON.stringify(results));
`);
  const r = spawnSync(process.execPath, ['--no-liftoff', script, input], { encoding: 'utf8', maxBuffer: 64 << 20 });
  assert.equal(r.status, 0, r.stderr);
  const results = JSON.parse(r.stdout);
  assert.equal(results.length, 2 * cases.length);
  results.forEach((got, i) => {
    const { what, expected } = cases[i >> 1];
    assert.deepEqual(got, { what: got.what, ...expected }, `${what} (the deepest the native morvel runs, or one more)`);
  });
});

test('onOutput is handed every byte, in order, as the run writes', () => {
  const program = 'int main()\n{\n  int i;\n  while (i < 200000) {\n    print(i);\n    i = i + 1;\n  }\n}\n';
  const chunks = [];
  const r = morvel.run(program, '', { onOutput: (bytes) => chunks.push(bytes), outputLimit: 1000 });
  assert.equal(r.stdout.length, 1000);
  assert.equal(r.stdoutLength, Buffer.concat(chunks).length);
  const all = text(Buffer.concat(chunks));
  assert.ok(all.startsWith(text(r.stdout)));
  assert.ok(all.endsWith('199998 199999 '));
});

test('a char variable is marked as one in the recorded variables', () => {
  const t = morvel.run("char c;\nint main()\n{\n  c = 'A';\n  return c;\n}\n", '', { trace: true });
  assert.equal(t.status, 0);
  assert.deepEqual(t.events.at(-1).globals, [{ name: 'c', value: 65, isChar: true }]);
});

test('an instance that failed in the engine refuses further runs; a new one works', async () => {
  const own = await loadMorvel();
  const program = 'int main()\n{\n  while (1) {\n    print(1);\n  }\n}\n';
  const failing = () => {
    throw new Error('the host gave up');
  };
  assert.throws(() => own.run(program, '', { onOutput: failing }), /failed in the engine: the host gave up/);
  assert.throws(() => own.run('int main()\n{\n}\n', ''), /failed in an earlier run; load a new one/);
  const fresh = await loadMorvel();
  assert.equal(text(fresh.run('int main()\n{\n  puts("ok");\n}\n', '').stdout), 'ok\n');
});

test('numeric options: Infinity and large bounds mean what they say', () => {
  const program = 'int main()\n{\n  int i;\n  while (i < 3) {\n    print(i);\n    i = i + 1;\n  }\n  return 0;\n}\n';
  const whole = morvel.run(program, '', { trace: true, maxEvents: 1000 });
  assert.equal(whole.truncated, false);
  const cases = [
    ['maxEvents 2^31', { trace: true, maxEvents: 2 ** 31 }],
    ['maxEvents 1e12', { trace: true, maxEvents: 1e12 }],
    ['maxEvents Infinity', { trace: true, maxEvents: Infinity }],
    ['maxEvents 2^53 - 1', { trace: true, maxEvents: Number.MAX_SAFE_INTEGER }],
    ['maxStatements Infinity', { trace: true, maxStatements: Infinity }],
    ['maxStatements 2^62', { trace: true, maxStatements: 2 ** 62 }],
    ['maxStatements 2^63 - 1024', { trace: true, maxStatements: 2 ** 63 - 1024 }],
    ['outputLimit Infinity', { trace: true, outputLimit: Infinity }],
    ['outputLimit at the module\u2019s cap', { trace: true, outputLimit: morvel.outputCap }],
  ];
  for (const [what, options] of cases) {
    const r = morvel.run(program, '', options);
    assert.deepEqual([text(r.stdout), r.status, r.truncated, r.events.length],
      ['0 1 2 ', 0, false, whole.events.length], what);
  }
  // The smallest bounds still bound.
  assert.equal(morvel.run(program, '', { trace: true, maxEvents: 0 }).events.length, 0);
  assert.equal(morvel.run(program, '', { maxStatements: 3 }).status, 3);
  assert.deepEqual(morvel.run(program, '', { outputLimit: 0 }).stdout, new Uint8Array(0));
});

test('numeric options out of range or not integers are a RangeError naming the option', () => {
  const program = 'int main()\n{\n  puts("ran");\n}\n';
  const notCounts = [-1, -Infinity, 1.5, NaN, '5', null, 5n, {}, [3], true];
  const tooLarge = { maxEvents: 2 ** 53, maxStatements: 2 ** 63, outputLimit: morvel.outputCap + 1 };
  for (const name of ['maxEvents', 'maxStatements', 'outputLimit']) {
    for (const value of [...notCounts, tooLarge[name]]) {
      assert.throws(() => morvel.run(program, '', { [name]: value }),
        (e) => e instanceof RangeError && e.message.includes(name), `${name}: ${String(value)}`);
    }
  }
  assert.throws(() => morvel.run(program, '', { onOutput: 'yes' }), TypeError);
  // A refused call leaves the instance as it was.
  assert.equal(text(morvel.run(program, '').stdout), 'ran\n');
});

test('output past what the module keeps stops the run with a message; a limit lets it run on', () => {
  // 71-byte lines, about 320 MB in all: past the module's 256 MiB.
  const line = '0123456789'.repeat(7);
  const program = `int main()\n{\n  int i;\n  while (i < 4500000) {\n    puts("${line}");\n    i = i + 1;\n  }\n` +
    '  puts("end");\n  return 0;\n}\n';
  const total = 4500000 * 71 + 4;
  const cap = morvel.outputCap;
  assert.equal(cap, 256 * 2 ** 20);
  let streamed = 0;
  const full = morvel.run(program, '', { onOutput: (bytes) => (streamed += bytes.length) });
  assert.equal(full.status, 1);
  assert.deepEqual([full.stdout.length, full.stdoutLength, streamed], [cap, cap, cap]);
  assert.match(full.message, /^morvel: the output reached 268435456 bytes \(256 MiB\), all that the module keeps; the run was stopped \(status 1\)/);
  assert.equal(text(full.stdout.subarray(0, 71)), `${line}\n`);
  // With a limit the bytes past it are counted, and the run ends as the native one does.
  const limited = morvel.run(program, '', { outputLimit: 1000 });
  assert.deepEqual([limited.status, limited.stdout.length, limited.stdoutLength, limited.message],
    [0, 1000, total, undefined]);
  assert.equal(text(morvel.run('int main()\n{\n  puts("after");\n}\n', '').stdout), 'after\n');
});

test('keeping the last events: a ring whose events are the end of the whole recording', () => {
  const program = 'int fact(int n)\n{\n  if (n > 1) {\n    return n * fact(n - 1);\n  }\n  return 1;\n}\n' +
    'int main()\n{\n  int i;\n  while (i < 100) {\n    print(fact(i % 7));\n    i = i + 1;\n  }\n  return 0;\n}\n';
  const whole = morvel.run(program, '', { trace: true, maxEvents: Infinity });
  const total = whole.events.length;
  assert.ok(total > 1000 && !whole.truncated, `${total} events`);
  for (const n of [1, 255, 256, 257, 1000, total - 1, total, total + 5]) {
    const last = morvel.run(program, '', { trace: true, maxEvents: n, keep: 'last' });
    const kept = Math.min(n, total);
    assert.equal(last.events.length, kept, `last ${n}`);
    assert.equal(last.dropped, total - kept, `last ${n}`);
    assert.equal(last.truncated, kept < total);
    assert.deepEqual(last.events, whole.events.slice(total - kept), `last ${n}`);
    const first = morvel.run(program, '', { trace: true, maxEvents: n });
    assert.deepEqual([first.events, first.dropped], [whole.events.slice(0, kept), 0], `first ${n}`);
  }
  // Every frame of the stack is there, deep in a recursion and after it.
  const deepest = whole.events.find((e) => e.kind === 'statement' && e.depth === 7);
  assert.deepEqual(deepest.frames.map((f) => f.locals.at(-1).value), [6, 6, 5, 4, 3, 2, 1]); // main's i, then each n
  assert.throws(() => morvel.run(program, '', { trace: true, keep: 'middle' }), RangeError);
  assert.throws(() => morvel.run(program, '', { trace: true, onRecording: 1 }), TypeError);
});

test('a call\u2019s event holds the caller\u2019s variables as its arguments left them', () => {
  const program = 'int f(int x)\n{\n  return x;\n}\nint main()\n{\n  int a, b;\n  b = f(a = 5) + f(b = 7);\n  return 0;\n}\n';
  const t = morvel.run(program, '', { trace: true });
  const calls = t.events.filter((e) => e.kind === 'call' && e.name === 'f');
  const mainVars = (e) => Object.fromEntries(e.frames[0].locals.filter((v) => v.name).map((v) => [v.name, v.value]));
  assert.deepEqual(calls.map(mainVars), [{ a: 5, b: 0 }, { a: 5, b: 7 }]);
  assert.deepEqual(mainVars(t.events.at(-1)), { a: 5, b: 12 });
});

test('onRecording hands over the recording while a long run goes on', () => {
  const program = 'int main()\n{\n  int i;\n  while (i < 3000000) {\n    i = i + 1;\n  }\n  return 0;\n}\n';
  const snapshots = [];
  const r = morvel.run(program, '', { trace: true, maxEvents: 1000, keep: 'last', onRecording: (s) => snapshots.push(s) });
  assert.equal(r.status, 0);
  assert.ok(snapshots.length >= 1, 'no snapshot in a run of about a second');
  let seen = -1;
  for (const s of snapshots) {
    const events = decodeRecording(s.words, s.strings, s.skip);
    assert.equal(events.length, 1000);
    assert.equal(text(s.text), crlf(program));
    // The window moves on: i only grows from one snapshot to the next.
    const i = events.at(-1).frames[0].locals.find((v) => v.name === 'i').value;
    assert.ok(i > seen && s.dropped > 0, `i ${i} after ${seen}`);
    seen = i;
  }
});

test('check() gives the learner\u2019s findings with their places and replacements, for strings and bytes alike', () => {
  const program = 'int main()\n{\n  int a;\n  a += 2;\n  print(a);\n}\n';
  const fromString = morvel.check(program);
  assert.equal(fromString.length, 1);
  const [f] = fromString;
  assert.deepEqual([f.severity, f.id, f.start.line, f.interpreterMessage, f.replacement],
    ['error', 'compound-assignment', 4, 'syntax error', 'a = a + 2']);
  assert.equal(program.slice(f.replaceStart, f.replaceEnd), 'a += 2');
  // The same text as a file's CR LF bytes: the same findings, at byte offsets of those bytes.
  const bytes = new TextEncoder().encode(crlf(program));
  const [g] = morvel.check(bytes);
  assert.deepEqual([g.id, g.start.line, g.start.column], [f.id, f.start.line, f.start.column]);
  assert.equal(text(bytes.subarray(g.replaceStart, g.replaceEnd)), 'a += 2');
  assert.deepEqual(morvel.check('int main()\n{\n  return 0;\n}\n'), []);
  // Checking runs nothing and leaves the next run as it would be.
  assert.equal(text(morvel.run(program.replace('a += 2', 'a = a + 2'), '').stdout), '2 ');
});
