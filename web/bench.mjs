// The web build's speed against the native command: each benchmark of
// bench/ run by morvel.mjs's run() in this Node (a warm-up run, then the
// median of RUNS runs) and by the native morvel command (the median of
// RUNS runs of the process, start-up included), interleaved, both checked against the
// benchmark's .out file. Prints each time, the ratio and the module's size.
//
//   node web/bench.mjs SITE_DIR NATIVE_MORVEL [NAME...]   (default: fib loops primes calls)
//   RUNS=7 by default. BENCH_CPU=N runs both on CPU N; BENCH_CPU=any leaves
//   them where the system puts them.
//
// On Linux the two run on one CPU: this script starts itself again under
// taskset, and the native command inherits the CPU. On a shared or virtual
// machine one CPU can run the same code up to 1.8 times slower than another for
// seconds at a time (the native command and the module alike); run apart,
// the ratio would be that of two CPUs, not of the two builds.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const [siteArg, native, ...names] = process.argv.slice(2);
if (!siteArg || !native) {
  console.error('usage: node web/bench.mjs SITE_DIR NATIVE_MORVEL [NAME...]');
  process.exit(2);
}
const site = resolve(siteArg);

const PINNED = 'MORVEL_BENCH_PINNED';
const cpuWanted = process.env.BENCH_CPU ?? '';
if (process.platform === 'linux' && cpuWanted !== 'any' && !process.env[PINNED] && existsSync('/usr/bin/taskset')) {
  // Field 39 of the thread's stat: the CPU it last ran on.
  const here = readFileSync('/proc/thread-self/stat', 'utf8').split(') ')[1].split(' ')[36];
  const cpu = cpuWanted || here;
  const args = ['-c', cpu, process.execPath, ...process.execArgv, fileURLToPath(import.meta.url), ...process.argv.slice(2)];
  const r = spawnSync('/usr/bin/taskset', args, { stdio: 'inherit', env: { ...process.env, [PINNED]: cpu } });
  process.exit(r.status ?? 1);
}
const benchDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'bench');
const runs = Number(process.env.RUNS ?? 7);
const programs = names.length ? names : ['fib', 'loops', 'primes', 'calls'];
const { loadMorvel } = await import(pathToFileURL(join(site, 'morvel.mjs')).href);
const morvel = await loadMorvel();

const median = (times) => [...times].sort((a, b) => a - b)[times.length >> 1];

// One run of the native command: its wall time (the process started
// directly) and, from a second run, its CPU time (user and system, from
// the shell's `time`, which leaves the shell's own start out).
function runNative(file, expected) {
  const start = process.hrtime.bigint();
  const direct = spawnSync(native, [file], { encoding: 'latin1' });
  const wall = Number(process.hrtime.bigint() - start) / 1e6;
  const timed = spawnSync('bash', ['-c', 'TIMEFORMAT="%3U %3S"; time "$0" "$1"', native, file], { encoding: 'latin1' });
  const [user, sys] = timed.stderr.trim().split(' ').map(Number);
  for (const r of [direct, timed]) {
    if (r.stdout !== expected || r.status !== 0) throw new Error(`${file}: the native morvel gave ${r.status} ${r.stdout}`);
  }
  return { wall, cpu: (user + sys) * 1000 };
}

// One run() of the module: its wall time and the process's CPU time.
function runWeb(source, expected) {
  const cpu = process.cpuUsage();
  const start = process.hrtime.bigint();
  const r = morvel.run(source, '');
  const wall = Number(process.hrtime.bigint() - start) / 1e6;
  const used = process.cpuUsage(cpu);
  const out = Buffer.from(r.stdout).toString('latin1');
  if (out !== expected || r.status !== 0) throw new Error(`the web build gave ${r.status} ${out}`);
  return { wall, cpu: (used.user + used.system) / 1000 };
}

// The engine first runs each function as its baseline compiler made it,
// and a function that is running keeps that code until it is called again
// after the optimising compiler has made its own, in the background (on
// one CPU, between the runs' own time slices). So the warm-up runs for a
// second, and twice at least: every hot function is then called afresh
// with its optimised code, as on a page that has run a while.
const WARM_UP_MS = 1000;
function warmUp(source, expected) {
  const start = Date.now();
  for (let n = 0; n < 2 || Date.now() - start < WARM_UP_MS; ++n) runWeb(source, expected);
}

const size = statSync(join(site, 'morvel_core.wasm')).size;
const pinned = process.env[PINNED] ? `, both on CPU ${process.env[PINNED]}` : '';
console.log(`Node ${process.version}, ${site}: morvel_core.wasm ${size} bytes; median of ${runs} runs (ms)${pinned}`);
console.log('(the two interleaved; wall time, and CPU time, which other work on the machine disturbs less)');
const columns = ['native wall', 'web wall', 'ratio', 'native cpu', 'web cpu', 'ratio'];
console.log(`${'program'.padEnd(8)} ${columns.map((c) => c.padStart(11)).join(' ')}`);
const ratios = { wall: [], cpu: [] };
for (const name of programs) {
  const file = join(benchDir, `${name}.c`);
  const expected = readFileSync(join(benchDir, `${name}.out`), 'latin1');
  const source = readFileSync(file);
  warmUp(source, expected);
  const native = [];
  const web = [];
  for (let i = 0; i < runs; ++i) {
    native.push(runNative(file, expected));
    web.push(runWeb(source, expected));
  }
  const row = [];
  for (const kind of ['wall', 'cpu']) {
    const n = median(native.map((t) => t[kind]));
    const w = median(web.map((t) => t[kind]));
    ratios[kind].push(w / n);
    row.push(n.toFixed(1), w.toFixed(1), (w / n).toFixed(2));
  }
  console.log(`${name.padEnd(8)} ${row.map((c) => c.padStart(11)).join(' ')}`);
}
const geomean = (list) => Math.exp(list.reduce((s, r) => s + Math.log(r), 0) / list.length).toFixed(2);
console.log(`geomean ratio: wall ${geomean(ratios.wall)}, cpu ${geomean(ratios.cpu)}; ` +
  `worst: wall ${Math.max(...ratios.wall).toFixed(2)}, cpu ${Math.max(...ratios.cpu).toFixed(2)}`);
