// morvel-dap through the scenarios an editor puts it through.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { afterEach, test } from 'node:test';
import { endAll, exitCode, move, program, refused, start, stop, stopped, variables } from './helpers.mjs';

afterEach(endAll);

// What `morvel FILE` writes and returns.
function morvel(file, input = '') {
  const run = spawnSync(process.env.MORVEL, [file], { input, encoding: 'latin1' });
  return { stdout: run.stdout, status: run.status };
}
// main is called as `main()`, and `f()` passes one argument, 0: main's
// frame holds it, with no parameter to name it.
const MAIN_ARG = { '(argument 1)': '0' };

const fact = program('fact.c');
const loop = program('loop.c');

test('initialize advertises what is supported, and nothing else', async () => {
  const s = await start({ program: fact });
  const c = s.capabilities;
  for (const name of ['supportsConfigurationDoneRequest', 'supportsFunctionBreakpoints', 'supportsConditionalBreakpoints',
    'supportsHitConditionalBreakpoints', 'supportsEvaluateForHovers', 'supportsStepBack', 'supportsSetVariable',
    'supportsRestartRequest', 'supportsExceptionInfoRequest', 'supportsTerminateRequest', 'supportsSteppingGranularity'])
    assert.equal(c[name], true, name);
  for (const name of ['supportsDataBreakpoints', 'supportsGotoTargetsRequest', 'supportsCompletionsRequest',
    'supportsStepInTargetsRequest', 'supportsRestartFrame', 'supportsLogPoints'])
    assert.equal(c[name], undefined, name);
  assert.deepEqual(c.exceptionBreakpointFilters.map((f) => f.filter), ['error']);
  assert.equal(await exitCode(s), 0);
  assert.equal(s.stdout, '24 ');
  await stop(s);
});

test('stop on entry: before the first statement of main, with its locals', async () => {
  const s = await start({ program: fact, stopOnEntry: true });
  const at = await stopped(s, 'entry');
  assert.equal(at.line, 11);
  assert.equal(at.frames[0].column, 3);
  assert.deepEqual(await variables(s, at.frames[0].id), MAIN_ARG);
  assert.deepEqual(await variables(s, at.frames[0].id, 'Globals'), { calls: '0' });
  const threads = (await s.dc.threadsRequest()).body.threads;
  assert.deepEqual(threads, [{ id: 1, name: 'main' }]);
  await s.dc.continueRequest({ threadId: 1 });
  assert.equal(await exitCode(s), 0);
  await stop(s);
});

test('breakpoints are verified, moved to a statement line, or refused with the reason', async () => {
  const s = await start({ program: fact, stopOnEntry: true },
    { breakpoints: [{ line: 1 }, { line: 3 }, { line: 4 }, { line: 16 }, { line: 4, condition: 'n = 1' }, { line: 4, hitCondition: 'often' }] });
  const [global, brace, statement, past, assignment, count] = s.breakpoints;
  assert.equal(global.verified, true);
  assert.equal(global.line, 4);
  assert.match(global.message, /line 1 holds no statement: moved to line 4/);
  assert.equal(brace.line, 4);
  assert.equal(statement.verified, true);
  assert.equal(statement.message, undefined);
  assert.equal(past.verified, false);
  assert.match(past.message, /no statement on line 16/);
  assert.equal(assignment.verified, false);
  assert.match(assignment.message, /assignments are not evaluated/);
  assert.equal(count.verified, false);
  assert.match(count.message, /hit count/);
  const fn = (await s.dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'FACT' }, { name: 'nothing' }] })).body.breakpoints;
  assert.equal(fn[0].verified, true);
  assert.equal(fn[1].verified, false);
  assert.match(fn[1].message, /no function named "nothing"/);
  await stop(s);
});

test('a breakpoint in a recursive function: each hit with the whole stack and every frame\'s locals', async () => {
  const s = await start({ program: fact }, { breakpoints: [{ line: 4 }] });
  for (let hit = 1; hit <= 4; ++hit) {
    const at = await stopped(s, 'breakpoint');
    assert.equal(at.line, 4);
    assert.deepEqual(at.frames.map((f) => f.name), [...Array(hit).fill('fact'), 'main']);
    assert.deepEqual(at.event.body.hitBreakpointIds, [s.breakpoints[0].id]);
    assert.equal(at.event.body.description, 'Stopped (breakpoint) at line 4');
    for (let depth = 0; depth < hit; ++depth) {
      const frame = at.frames[depth];
      assert.deepEqual(await variables(s, frame.id), { n: String(5 - hit + depth) }, `hit ${hit}, frame ${depth}`);
      if (depth > 0) assert.equal(frame.line, 6); // the caller stands in its return statement
    }
    assert.deepEqual(await variables(s, at.frames[hit].id), { ...MAIN_ARG, r: '0' });
    assert.deepEqual(await variables(s, at.frames[0].id, 'Globals'), { calls: String(hit - 1) });
    await s.dc.continueRequest({ threadId: 1 });
  }
  assert.equal(await exitCode(s), 0);
  assert.equal(s.stdout, '24 ');
  await stop(s);
});

test('step in, over and out', async () => {
  const s = await start({ program: fact, stopOnEntry: true });
  assert.equal((await stopped(s, 'entry')).line, 11);
  assert.equal((await move(s, 'next')).line, 12);
  let at = await move(s, 'stepIn');
  assert.deepEqual([at.line, at.name, at.frames.length], [4, 'fact', 2]);
  assert.equal((await move(s, 'next')).line, 5);
  assert.equal((await move(s, 'next')).line, 6);
  at = await move(s, 'stepIn');
  assert.deepEqual([at.line, at.frames.length], [4, 3]);
  assert.deepEqual(await variables(s, at.frames[0].id), { n: '3' });
  at = await move(s, 'stepOut'); // the caller's statement is done too: main goes on
  assert.deepEqual([at.line, at.name], [13, 'main']);
  assert.deepEqual(await variables(s, at.frames[0].id), { ...MAIN_ARG, r: '24' });
  assert.equal(s.stdout, '');
  assert.equal((await move(s, 'next')).line, 14);
  assert.equal(s.stdout, '24 ');
  await s.dc.stepOutRequest({ threadId: 1 });
  assert.equal(await exitCode(s), 0);
  await stop(s);
});

test('line granularity passes over the other statements of a line', async () => {
  const s = await start({ program: fact }, { breakpoints: [{ line: 5, condition: 'n == 1' }] });
  assert.equal((await stopped(s, 'breakpoint')).frames[0].column, 3);
  const statement = await move(s, 'next'); // `return 1;` on the same line
  assert.deepEqual([statement.line, statement.frames[0].column], [5, 16]);
  await s.dc.restartRequest({});
  assert.equal((await stopped(s, 'breakpoint')).line, 5);
  const line = await move(s, 'next', 'step', { granularity: 'line' });
  assert.deepEqual([line.line, line.name], [13, 'main']); // the callers have no statement left
  await stop(s);
});

test('stepping back across a call and a return, and forward again: the same variables and output at each step', async () => {
  const s = await start({ program: loop, stopOnEntry: true });
  let at = await stopped(s, 'entry');
  const seen = [];
  const record = async (where) => ({
    line: where.line,
    locals: await variables(s, where.frames[0].id),
    globals: await variables(s, where.frames[0].id, 'Globals'),
    output: s.stdout,
  });
  seen.push(await record(at));
  for (let i = 0; i < 9; ++i) seen.push(await record(await move(s, 'next')));
  assert.deepEqual(seen.map((x) => x.line), [10, 11, 12, 13, 11, 12, 13, 11, 12, 13]);
  assert.equal(seen[9].output, '0 1 2 ');
  const printed = s.stdout;
  for (let i = 8; i >= 0; --i) {
    const back = await move(s, 'stepBack');
    const state = await record(back);
    assert.deepEqual([state.line, state.locals, state.globals], [seen[i].line, seen[i].locals, seen[i].globals], `back to step ${i}`);
    assert.match(s.console.at(-1), new RegExp(`had written ${Buffer.byteLength(seen[i].output)} bytes`));
  }
  assert.equal(s.stdout, printed); // going back sends no output
  s.stdout = '';
  for (let i = 1; i <= 9; ++i) {
    const state = await record(await move(s, 'next'));
    assert.deepEqual([state.line, state.locals, state.globals], [seen[i].line, seen[i].locals, seen[i].globals], `forward to step ${i}`);
    assert.equal(s.stdout, seen[i].output.slice(seen[0].output.length), `output at step ${i}`);
  }
  // Into a call and back out of it, then over its return and back.
  at = await move(s, 'stepBack');
  assert.equal(at.line, 12);
  at = await move(s, 'stepIn');
  assert.deepEqual([at.line, at.name], [4, 'add']);
  assert.deepEqual(await variables(s, at.frames[0].id), { a: '2', b: '1' });
  at = await move(s, 'stepBack');
  assert.deepEqual([at.line, at.name], [12, 'main']);
  assert.deepEqual(await variables(s, at.frames[0].id), { ...MAIN_ARG, i: '2' });
  await move(s, 'stepIn');
  await move(s, 'next');
  at = await move(s, 'next'); // over the return
  assert.deepEqual([at.line, at.name], [13, 'main']);
  assert.deepEqual(await variables(s, at.frames[0].id, 'Globals'), { total: '3' });
  at = await move(s, 'stepBack');
  assert.deepEqual([at.line, at.name], [12, 'main']);
  assert.deepEqual(await variables(s, at.frames[0].id, 'Globals'), { total: '1' });
  await s.dc.continueRequest({ threadId: 1 });
  assert.equal(await exitCode(s), 0);
  assert.ok(s.stdout.endsWith('2 3 '));
  await stop(s);
});

test('reverse continue goes back to the previous breakpoint hit, then to the start', async () => {
  const s = await start({ program: fact }, { breakpoints: [{ line: 4 }] });
  for (let n = 4; n >= 2; --n) {
    const at = await stopped(s, 'breakpoint');
    assert.deepEqual(await variables(s, at.frames[0].id), { n: String(n) });
    if (n > 2) await s.dc.continueRequest({ threadId: 1 });
  }
  let at = await move(s, 'reverseContinue', 'breakpoint');
  assert.deepEqual(await variables(s, at.frames[0].id), { n: '3' });
  at = await move(s, 'reverseContinue', 'breakpoint');
  assert.deepEqual(await variables(s, at.frames[0].id), { n: '4' });
  at = await move(s, 'reverseContinue', 'entry');
  assert.deepEqual([at.line, at.name], [11, 'main']);
  await stop(s);
});

test('a conditional breakpoint and hit counts', async () => {
  const cases = [
    [{ condition: 'n == 2' }, ['2']],
    [{ condition: '(n * 10) / 3 > 9' }, ['4', '3']],
    [{ hitCondition: '3' }, ['2']],
    [{ hitCondition: '>= 3' }, ['2', '1']],
    [{ hitCondition: '% 2' }, ['3', '1']],
    [{ condition: 'n < 4', hitCondition: '2' }, ['2']],
  ];
  for (const [breakpoint, ns] of cases) {
    const s = await start({ program: fact }, { breakpoints: [{ line: 4, ...breakpoint }] });
    for (const n of ns) {
      const at = await stopped(s, 'breakpoint');
      assert.deepEqual(await variables(s, at.frames[0].id), { n }, JSON.stringify(breakpoint));
      await s.dc.continueRequest({ threadId: 1 });
    }
    assert.equal(await exitCode(s), 0, JSON.stringify(breakpoint));
    await stop(s);
  }
});

test('a condition that cannot be evaluated stops, and says why', async () => {
  const s = await start({ program: fact }, { breakpoints: [{ line: 4, condition: 'missing > 1' }] });
  await stopped(s, 'breakpoint');
  assert.ok(s.console.some((line) => /condition failed: not a variable: missing/.test(line)));
  await stop(s);
});

test('a function breakpoint stops at the function\'s first statement', async () => {
  const s = await start({ program: fact }, { functions: [{ name: 'fact', condition: 'n == 3' }] });
  const at = await stopped(s, 'function breakpoint');
  assert.deepEqual([at.line, at.name, at.frames.length], [4, 'fact', 3]);
  await s.dc.continueRequest({ threadId: 1 });
  assert.equal(await exitCode(s), 0);
  await stop(s);
});

test('setVariable changes the course of the run, and stepping back keeps the change', async () => {
  const s = await start({ program: loop }, { breakpoints: [{ line: 13 }] });
  let at = await stopped(s, 'breakpoint');
  const localsRef = (await s.dc.scopesRequest({ frameId: at.frames[0].id })).body.scopes[0].variablesReference;
  const set = await s.dc.setVariableRequest({ variablesReference: localsRef, name: 'i', value: '1 + 1' });
  assert.equal(set.body.value, '2');
  assert.deepEqual(await variables(s, at.frames[0].id), { ...MAIN_ARG, i: '2' });
  at = await move(s, 'next');
  assert.deepEqual(await variables(s, at.frames[0].id), { ...MAIN_ARG, i: '3' });
  at = await move(s, 'stepBack');
  assert.deepEqual([at.line, await variables(s, at.frames[0].id)], [13, { ...MAIN_ARG, i: '2' }]);
  await s.dc.setBreakpointsRequest({ source: { path: loop }, breakpoints: [] });
  await s.dc.continueRequest({ threadId: 1 });
  assert.equal(await exitCode(s), 0);
  assert.equal(s.stdout, '0 0 '); // one pass of the loop instead of three
  const refusals = await start({ program: loop }, { breakpoints: [{ line: 13 }] });
  at = await stopped(refusals, 'breakpoint');
  const ref = (await refusals.dc.scopesRequest({ frameId: at.frames[0].id })).body.scopes[0].variablesReference;
  assert.match(await refused(refusals.dc.setVariableRequest({ variablesReference: ref, name: 'nope', value: '1' })), /no variable "nope"/);
  assert.match(await refused(refusals.dc.setVariableRequest({ variablesReference: ref, name: 'i', value: 'add(1, 2)' })), /calls are not evaluated/);
  await stop(s);
  await stop(refusals);
});

test('evaluate: names and operators with morvel\'s rules; calls and assignments refused', async () => {
  const s = await start({ program: fact }, { breakpoints: [{ line: 5, condition: 'n == 3' }] });
  const at = await stopped(s, 'breakpoint');
  const frameId = at.frames[0].id;
  const value = async (expression, context = 'watch') =>
    (await s.dc.evaluateRequest({ expression, frameId, context })).body.result;
  const cases = [['n', '3'], ['N * 10 + calls', '32'], ['-7 / 2', '-3'], ['7 % -2', '1'], ['(1 + 2 + )', '5'],
    ['(3 < 5) + (5 <= 3)', '1'], ["'A'", '65'], ['2147483647 + 1', '-2147483648'], ['12abc', '12'], ['-(-3)', '3']];
  for (const [expression, result] of cases) assert.equal(await value(expression), result, expression);
  assert.equal(await value('n', 'hover'), '3');
  const callerFrame = at.frames[1].id;
  assert.equal((await s.dc.evaluateRequest({ expression: 'n', frameId: callerFrame })).body.result, '4');
  const errors = [['fact(2)', /calls are not evaluated: fact is a function/], ['print', /calls are not evaluated/],
    ['n = 5', /assignments are not evaluated/], ['1 < 2 < 3', /one comparison per level/], ['n / 0', /division by zero/],
    ['r', /not a variable: r/], ['--n', /syntax error/], ['(1', /parentheses expected/], ['"text"', /string/], ['', /no expression/]];
  for (const [expression, message] of errors)
    assert.match(await refused(s.dc.evaluateRequest({ expression, frameId })), message, expression);
  await stop(s);
});

test('the exception stop gives the interpreter\'s message, then the report and status 1', async () => {
  const s = await start({ program: program('error.c') });
  const at = await stopped(s, 'exception');
  assert.equal(at.line, 5);
  assert.equal(at.event.body.text, 'division by zero');
  assert.equal(at.event.body.description, 'Error at line 5: division by zero');
  const info = (await s.dc.exceptionInfoRequest({ threadId: 1 })).body;
  assert.deepEqual([info.exceptionId, info.description, info.breakMode], ['error', 'division by zero', 'always']);
  assert.deepEqual(await variables(s, at.frames[0].id), { ...MAIN_ARG, z: '0' });
  assert.equal(s.stdout, 'before\n');
  await s.dc.continueRequest({ threadId: 1 });
  assert.equal(await exitCode(s), 1);
  assert.equal(s.stdout, morvel(program('error.c')).stdout);
  await stop(s);
});

test('pause stops an endless loop; terminate ends it', async () => {
  const s = await start({ program: program('endless.c') });
  while (!s.stdout.includes('spinning')) await new Promise((resolve) => setTimeout(resolve, 5));
  await s.dc.pauseRequest({ threadId: 1 });
  const at = await stopped(s, 'pause');
  assert.ok([5, 6].includes(at.line), `line ${at.line}`);
  // Wherever the pause fell, stepping on runs the loop's body: no timing decides the result.
  const body = at.line === 6 ? at : await move(s, 'next');
  assert.equal(body.line, 6);
  const i = Number((await variables(s, body.frames[0].id)).i);
  const again = await move(s, 'next');
  assert.equal(again.line, 5);
  assert.equal(Number((await variables(s, again.frames[0].id)).i), i + 1);
  await s.dc.terminateRequest({});
  await s.terminations.next('terminated');
  assert.equal(s.stdout, 'spinning\n');
  assert.match(await refused(s.dc.stackTraceRequest({ threadId: 1 })), /not running/);
  await stop(s);
});

test('disconnect while the program runs ends the adapter', async () => {
  const s = await start({ program: program('endless.c') });
  const exit = new Promise((resolve) => s.dc._adapterProcess.on('exit', (code) => resolve(code)));
  await s.dc.disconnectRequest({});
  assert.equal(await exit, 0);
});

test('the exit status and the output are those of morvel FILE', async () => {
  const cases = [
    [{ program: fact }],
    [{ program: program('error.c') }],
    [{ program: program('end.c') }],
    [{ program: program('lf.c') }],
    [{ program: program('input.c'), stdin: '40\n2\n' }, '40\n2\n'],
    [{ program: program('input.c'), stdinFile: program('input.txt') }, readFileSync(program('input.txt'))],
    [{ program: program('input.c') }, ''],
  ];
  for (const [launch, input] of cases) {
    const s = await start(launch, { filters: [] });
    const expected = morvel(launch.program, input);
    assert.equal(await exitCode(s), expected.status, JSON.stringify(launch));
    assert.equal(s.stdout, expected.stdout, JSON.stringify(launch));
    await stop(s);
  }
});

test('the launch arguments lf, maxStatements and noDebug', async () => {
  const cases = [
    [{ program: program('lf.c'), lf: true }, 0, '2 done\n'],
    [{ program: loop, maxStatements: 10 }, 3, '0 '],
    [{ program: program('endless.c'), noDebug: true, maxStatements: 1000 }, 3, 'spinning\n'],
  ];
  for (const [launch, status, output] of cases) {
    // Breakpoints everywhere: only noDebug runs through them.
    const s = await start(launch, launch.noDebug ? { breakpoints: [{ line: 4 }, { line: 6 }], functions: [{ name: 'main' }] } : {});
    assert.equal(await exitCode(s), status, JSON.stringify(launch));
    assert.equal(s.stdout, output, JSON.stringify(launch));
    await stop(s);
  }
  const hinted = await start({ program: program('lf.c') }, { filters: [] });
  await exitCode(hinted);
  assert.ok(hinted.console.some((line) => /"lf": true/.test(line)));
  await stop(hinted);
});

test('restart runs the program again from the start', async () => {
  const s = await start({ program: loop, stopOnEntry: true });
  await stopped(s, 'entry');
  await move(s, 'next');
  let at = await move(s, 'next');
  assert.equal(at.line, 12);
  await s.dc.restartRequest({});
  at = await stopped(s, 'entry');
  assert.equal(at.line, 10);
  assert.deepEqual(await variables(s, at.frames[0].id, 'Globals'), { total: '0' });
  await stop(s);
});

test('the launch sends the learner\'s check findings to the console', async () => {
  const s = await start({ program: program('unbraced.c') }, { filters: [] });
  assert.equal(await exitCode(s), 0);
  const finding = s.console.find((line) => /unbraced-body/.test(line));
  assert.match(finding, /unbraced\.c:3:\d+: \w+: .*\[unbraced-body\]/);
  const clean = await start({ program: fact });
  await exitCode(clean);
  assert.deepEqual(clean.console, []);
  await stop(s);
  await stop(clean);
});

test('a client that counts lines and columns from 0', async () => {
  const initialize = { adapterID: 'morvel', linesStartAt1: false, columnsStartAt1: false };
  const s = await start({ program: fact }, { initialize, breakpoints: [{ line: 0 }, { line: 4 }] });
  assert.deepEqual(s.breakpoints.map((b) => b.line), [3, 4]); // editor lines 1 and 5
  let at = await stopped(s, 'breakpoint');
  assert.deepEqual([at.line, at.frames[0].column, at.event.body.description], [3, 2, 'Stopped (breakpoint) at line 3']);
  await s.dc.continueRequest({ threadId: 1 });
  at = await stopped(s, 'breakpoint');
  assert.deepEqual([at.line, at.frames[0].column], [4, 2]); // the if on editor line 5, column 3
  await stop(s);
});
