// Run by Node in a project that installed the package: the module loads its
// WebAssembly file from beside itself and runs EXAMPLE as `morvel EXAMPLE`
// does (the bytes of EXPECTED, status 0), traces calls, reports errors and
// runs deep nesting on a thread of its own.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { loadMorvel } from 'morvel';

const [example, expected] = process.argv.slice(2);
const manifest = JSON.parse(await readFile(new URL('./node_modules/morvel/package.json', import.meta.url), 'utf8'));
const morvel = await loadMorvel();
assert.equal(morvel.version, manifest.version, 'the module reports its package version');

const run = morvel.run(await readFile(example), '');
assert.equal(run.status, 0);
assert.deepEqual(Buffer.from(run.stdout), await readFile(expected));

const traced = morvel.run('int main()\n{\n  return f(2);\n}\nint f(int n)\n{\n  return n;\n}\n', null, { trace: true });
assert.deepEqual(traced.events.filter((e) => e.kind === 'call').map((e) => e.name), ['main', 'f']);
const failed = morvel.run('int main()\n{\n  x = 1;\n}\n', '', { trace: true });
assert.equal(failed.status, 1);
assert.equal(typeof failed.error?.message, 'string');
// runAsync's worker thread loads the installed module again, and nests past run's limit.
const depth = morvel.nestLimits.run + 100;
const deep = await morvel.runAsync(`int main()\n{\n  print(${'('.repeat(depth)}1${')'.repeat(depth)});\n}\n`, '');
assert.deepEqual([deep.status, Buffer.from(deep.stdout).toString()], [0, '1 ']);
console.log(`node ${process.version}: morvel ${morvel.version} ok`);
