// The deepest nesting a web build runs, by kind of nesting, in Node and in
// a Chromium worker: a binary search over the nesting depth, each probe in
// a fresh Node process (or a fresh worker), so that a probe runs on the
// code its mode asks for: first compiled, or optimised after a warm-up
// (the optimising compiler's frames are the larger). Build the site with
// -DMORVEL_WEB_NEST_LIMIT=20000 and
// -DMORVEL_WEB_OWN_STACK_NEST_LIMIT=20000 first, so that the engine's stack is what
// stops the run, not the limit. `--flags --no-liftoff` has Node optimise
// from the first call.
//
//   node web/tools/nest-depth.mjs SITE_DIR [--node BIN] [--flags "--no-liftoff"]
//        [--browser] [--kinds parens,calls] [--modes run,run-warm]
//
// Prints, for each kind and mode, the deepest depth that ran (a program
// file holds at most about 4,990 parentheses, 3,300 nested calls).
import { spawnSync } from 'node:child_process';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { resolve } from 'node:path';

// Each kind: the program of depth n, the largest n a program file holds,
// and the interpreter levels that depth takes (the limit counts those).
export const KINDS = {
  parens: { max: 4990, levels: (n) => n, source: (n) => `int main()\n{\n  print(${'('.repeat(n)}1${')'.repeat(n)});\n}\n` },
  calls: { max: 3300, levels: (n) => n,
    source: (n) => `int g(int x)\n{\n  return x;\n}\nint main()\n{\n  print(${'g('.repeat(n)}1${')'.repeat(n)});\n}\n` },
  'calls-2-args': { max: 2000, levels: (n) => n,
    source: (n) => `int h(int x, int y)\n{\n  return y;\n}\nint main()\n{\n  print(${'h(1, '.repeat(n)}1${')'.repeat(n)});\n}\n` },
  'calls-in-sums': { max: 2000, levels: (n) => n,
    source: (n) => `int g(int x)\n{\n  return x;\n}\nint main()\n{\n  print(${'g(1 + '.repeat(n)}1${')'.repeat(n)});\n}\n` },
  assignments: { max: 2000, levels: (n) => n,
    source: (n) => `int main()\n{\n  int a;\n  print(${'(a = '.repeat(n)}1${')'.repeat(n)});\n}\n` },
  'putch-in-putch': { max: 1600, levels: (n) => n, source: (n) => `int main()\n{\n  ${'putch '.repeat(n)}65;\n}\n` },
  blocks: { max: 4990, levels: (n) => n, source: (n) => `int main()\n{\n${'{'.repeat(n)}print(1);${'}'.repeat(n)}\n}\n` },
  ifs: { max: 1100, levels: (n) => n, source: (n) => `int main()\n{\n${'if (1) { '.repeat(n)}print(1);${' }'.repeat(n)}\n}\n` },
  // 98 calls of f deep, each inside n nested arguments of g (or n
  // parentheses): every call level holds n levels of expression.
  'recursion-calls': { max: 3300, levels: (n) => 98 * (n + 2),
    source: (n) => 'int g(int x)\n{\n  return x;\n}\nint f(int n)\n{\n  if (n > 0) {\n' +
      `    return ${'g('.repeat(n)}f(n - 1)${')'.repeat(n)};\n  }\n  return 0;\n}\nint main()\n{\n  print(f(98));\n}\n` },
  'recursion-parens': { max: 4990, levels: (n) => 98 * (n + 2),
    source: (n) => 'int f(int n)\n{\n  if (n > 0) {\n' +
      `    return ${'('.repeat(n)}f(n - 1)${')'.repeat(n)};\n  }\n  return 0;\n}\nint main()\n{\n  print(f(98));\n}\n` },
};

// Each mode: the run's function and options; a warm one runs after a
// second of calls, loops and nested expressions, once the engine has
// compiled the interpreter's hot functions again, with its optimising
// compiler (whose frames differ in size from its first compiler's).
export const MODES = {
  run: { async: false, options: {} },
  'run-trace': { async: false, options: { trace: true, keep: 'last', maxEvents: 200000 } },
  'run-max': { async: false, options: { maxStatements: 1e9 } },
  'run-warm': { async: false, warm: true, options: {} },
  'run-warm-trace': { async: false, warm: true, options: { trace: true, keep: 'last', maxEvents: 200000 } },
  async: { async: true, options: {} },
  'async-trace': { async: true, options: { trace: true, keep: 'last', maxEvents: 200000 } },
  'async-warm-trace': { async: true, warm: true, options: { trace: true, keep: 'last', maxEvents: 200000 } },
};

// Calls, nested arguments and parentheses, assignments, if and while.
export const WARM_UP = 'int g(int x)\n{\n  return x;\n}\nint f(int n)\n{\n  if (n < 2) {\n    return n;\n  }\n' +
  '  return f(n - 1) + g(g((f(n - 2))));\n}\nint main()\n{\n  int i, s;\n  i = 0;\n  while (i < 30) {\n' +
  '    s = (s + f(12) * (i - 1)) % 1000;\n    i = i + 1;\n  }\n  print(s);\n}\n';

// 'ok' when the program ran, 'limit' for the interpreter's report, or the
// engine's error.
export async function probe(loadMorvel, kind, n, mode) {
  const morvel = await loadMorvel();
  const { async, warm, options } = MODES[mode];
  const source = KINDS[kind].source(n);
  if (warm) {
    for (const start = Date.now(); Date.now() - start < 1000;) morvel.run(WARM_UP, '');
    await new Promise((done) => setTimeout(done, 300));
  }
  try {
    const r = async ? await morvel.runAsync(source, '', options) : morvel.run(source, '', options);
    const out = new TextDecoder().decode(r.stdout);
    if (r.status === 0) return 'ok';
    return /nesting too deep/.test(out) ? 'limit' : `status ${r.status}: ${out.slice(-80)}`;
  } catch (error) {
    return `engine: ${error.message}`;
  }
}

async function search(kind, mode, test) {
  let lo = 0;
  // lo runs; hi does not, or its text is past the 9,999 bytes loaded.
  let hi = KINDS[kind].max + 1;
  while (KINDS[kind].source(hi - 1).replace(/\n/g, '\r\n').length > 9999) --hi;
  if (await test(kind, hi - 1, mode) === 'ok') return { depth: hi - 1, levels: KINDS[kind].levels(hi - 1), failure: 'the file\'s limit' };
  let failure = '';
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    const outcome = await test(kind, mid, mode);
    if (outcome === 'ok') lo = mid;
    else [hi, failure] = [mid, outcome];
  }
  return { depth: lo, levels: KINDS[kind].levels(lo), failure };
}

function nodeTester(site, node, flags) {
  const self = fileURLToPath(import.meta.url);
  return async (kind, n, mode) => {
    const r = spawnSync(node, [...flags, self, '--probe', site, kind, String(n), mode], { encoding: 'utf8' });
    return r.status === 0 ? r.stdout.trim() : `process: status ${r.status} ${r.signal ?? ''} ${r.stderr.slice(-200)}`;
  };
}

async function browserTester(site) {
  const { launch, serve } = await import('../tests/browser-harness.mjs');
  const server = await serve(site);
  const browser = await launch();
  // No service worker: its fetches would pass the probe's route by.
  const page = await (await browser.newContext({ serviceWorkers: 'block' })).newPage();
  const worker = `import { loadMorvel } from './morvel.mjs';\nconst KINDS = {${Object.entries(KINDS)
    .map(([k, v]) => `${JSON.stringify(k)}: { source: ${v.source} }`).join(', ')}};\n` +
    `const MODES = ${JSON.stringify(MODES)};\nconst WARM_UP = ${JSON.stringify(WARM_UP)};\nconst probe = ${probe};\n` +
    'onmessage = async ({ data }) => postMessage(await probe(loadMorvel, data.kind, data.n, data.mode));\n';
  await page.route('**/nest-probe-worker.mjs', (route) =>
    route.fulfill({ body: worker, contentType: 'text/javascript' }));
  await page.route('**/nest-probe.html', (route) => route.fulfill({ body: '<!doctype html>', contentType: 'text/html' }));
  await page.goto(`${server.url}nest-probe.html`);
  const test = (kind, n, mode) => page.evaluate(({ kind, n, mode }) => new Promise((done) => {
    const w = new Worker('nest-probe-worker.mjs', { type: 'module' });
    w.onmessage = ({ data }) => { w.terminate(); done(data); };
    w.onerror = (e) => { w.terminate(); done(`worker: ${e.message}`); };
    w.postMessage({ kind, n, mode });
  }), { kind, n, mode });
  test.close = async () => { await browser.close(); server.close(); };
  test.version = browser.version();
  return test;
}

async function main(argv) {
  if (argv[0] === '--probe') {
    const [, site, kind, n, mode] = argv;
    const { loadMorvel } = await import(pathToFileURL(resolve(site, 'morvel.mjs')).href);
    console.log(await probe(loadMorvel, kind, Number(n), mode));
    return;
  }
  const site = resolve(argv[0]);
  const option = (name, fallback) => (argv.includes(name) ? argv[argv.indexOf(name) + 1] : fallback);
  const kinds = option('--kinds', Object.keys(KINDS).join(',')).split(',');
  const browser = argv.includes('--browser');
  const modes = option('--modes', browser ? 'run,async-trace,run-warm,async-warm-trace' :
    'run,run-trace,run-max,run-warm,run-warm-trace').split(',');
  const node = option('--node', process.execPath);
  const flags = option('--flags', '').split(' ').filter(Boolean);
  const test = browser ? await browserTester(site) : nodeTester(site, node, flags);
  const where = browser ? `Chromium ${test.version}, a worker` :
    `Node ${spawnSync(node, ['--version'], { encoding: 'utf8' }).stdout.trim()} ${flags.join(' ')}`;
  console.log(`${where}: the deepest nesting that ran (depth, interpreter levels; what the next depth gave)`);
  for (const kind of kinds) {
    for (const mode of modes) {
      const { depth, levels, failure } = await search(kind, mode, test);
      console.log(`${kind.padEnd(17)} ${mode.padEnd(12)} ${String(depth).padStart(5)} ${String(levels).padStart(6)}  ${failure.slice(0, 70)}`);
    }
  }
  if (test.close) await test.close();
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main(process.argv.slice(2));
