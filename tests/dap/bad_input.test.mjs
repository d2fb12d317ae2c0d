// Input no client should send: morvel-dap answers with an error or ends
// cleanly, and never crashes or hangs.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { afterEach, test } from 'node:test';
import { adapter, program } from './helpers.mjs';

const TIMEOUT = 30000;
const running = new Set();
afterEach(() => {
  for (const child of running) child.kill('SIGKILL');
  running.clear();
});

// The adapter, spoken to byte by byte.
function raw() {
  const child = spawn(adapter, [], { stdio: ['pipe', 'pipe', 'pipe'] });
  running.add(child);
  const a = { child, messages: [], waiters: [], stderr: '', seq: 1 };
  let buffer = Buffer.alloc(0);
  child.stdout.on('data', (data) => {
    buffer = Buffer.concat([buffer, data]);
    for (;;) {
      const end = buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      const length = Number(/Content-Length: (\d+)/.exec(buffer.subarray(0, end).toString())[1]);
      if (buffer.length < end + 4 + length) return;
      a.messages.push(JSON.parse(buffer.subarray(end + 4, end + 4 + length).toString()));
      buffer = buffer.subarray(end + 4 + length);
      a.waiters.forEach((w) => w());
    }
  });
  child.stderr.on('data', (data) => (a.stderr += data));
  a.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return a;
}

const frame = (body) => `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;

function request(a, command, args = {}) {
  const seq = a.seq++;
  a.child.stdin.write(frame(JSON.stringify({ seq, type: 'request', command, arguments: args })));
  return seq;
}

// The first message that matches, waiting for it.
function receive(a, match) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no such message')), TIMEOUT);
    const look = () => {
      const found = a.messages.find(match);
      if (!found) return;
      clearTimeout(timer);
      a.waiters.splice(a.waiters.indexOf(look), 1);
      resolve(found);
    };
    a.waiters.push(look);
    look();
  });
}

const response = (a, seq) => receive(a, (m) => m.type === 'response' && m.request_seq === seq);
const event = (a, name) => receive(a, (m) => m.type === 'event' && m.event === name);

async function launched(a, launch) {
  await response(a, request(a, 'initialize', { adapterID: 'morvel' }));
  const answer = await response(a, request(a, 'launch', launch));
  assert.equal(answer.success, true, answer.message);
  await response(a, request(a, 'configurationDone'));
}

async function endsCleanly(a) {
  a.child.stdin.end();
  const { code, signal } = await a.exited;
  assert.equal(signal, null);
  return code;
}

test('malformed headers are dropped, and the next message is read', async () => {
  const headers = ['Foo\r\n\r\n', 'Content-Length: ten\r\n\r\n', 'Content-Length: -5\r\n\r\n', '\r\n',
    'Content-Type: application/json\r\n\r\n', 'Content-Length: 12\r\nnot a header line\r\n\r\n'];
  for (const header of headers) {
    const a = raw();
    a.child.stdin.write(header);
    const seq = request(a, 'initialize', { adapterID: 'morvel' });
    assert.equal((await response(a, seq)).success, true, JSON.stringify(header));
    assert.match(a.stderr + a.messages.map((m) => m.body?.output ?? '').join(''), /ignored/);
    assert.equal(await endsCleanly(a), 0);
  }
});

test('a huge Content-Length or an endless header ends the adapter with status 1', async () => {
  for (const bytes of ['Content-Length: 99999999999999999999\r\n\r\n{}', 'Content-Length: 16777217\r\n\r\n',
    'X'.repeat(9000), `Content-Length: 2\r\n${'Y: y\r\n'.repeat(2000)}`]) {
    const a = raw();
    a.child.stdin.write(bytes);
    const { code, signal } = await a.exited;
    assert.deepEqual([code, signal], [1, null], bytes.slice(0, 40));
    assert.match(a.stderr, /cannot go on/);
  }
});

test('a wrong Content-Length: the cut body is refused, and the adapter still ends cleanly', async () => {
  const a = raw();
  const body = JSON.stringify({ seq: 1, type: 'request', command: 'initialize', arguments: {} });
  a.child.stdin.write(`Content-Length: ${body.length - 5}\r\n\r\n${body}`);
  const refusal = await receive(a, (m) => m.type === 'response' && !m.success);
  assert.match(refusal.message, /not valid JSON/);
  assert.equal(await endsCleanly(a), 0);
});

test('invalid JSON, messages that are no requests, unknown commands: error responses', async () => {
  const a = raw();
  a.child.stdin.write(frame('{"seq": 1, "type": "request", "command": '));
  assert.match((await receive(a, (m) => m.request_seq === 0)).message, /not valid JSON/);
  for (const body of ['[1, 2, 3]', '"text"', '{"seq": 7, "type": "event", "event": "x"}', '{"seq": 8, "type": "request"}',
    '{"seq": "9", "type": "request", "command": 5}', '{"seq": 10, "type": "request", "command": "initialize", "arguments": 3}']) {
    a.messages.length = 0;
    a.child.stdin.write(frame(body));
    const answer = await receive(a, (m) => m.type === 'response');
    if (body.includes('"arguments": 3')) assert.equal(answer.success, true); // arguments that are no object are ignored
    else assert.equal(answer.success, false, body);
  }
  const unknown = await response(a, request(a, 'frobnicate'));
  assert.deepEqual([unknown.success, unknown.message], [false, 'unknown request: frobnicate']);
  const again = await response(a, request(a, 'initialize'));
  assert.match(again.message, /already/);
  assert.equal(await endsCleanly(a), 0);
});

test('requests in the wrong order are refused', async () => {
  const a = raw();
  assert.match((await response(a, request(a, 'launch', { program: program('fact.c') }))).message, /initialize first/);
  await response(a, request(a, 'initialize'));
  const early = ['setBreakpoints', 'stackTrace', 'variables', 'continue', 'next', 'stepBack', 'evaluate', 'pause'];
  for (const command of early) {
    const answer = await response(a, request(a, command, { threadId: 1, variablesReference: 1, expression: '1' }));
    assert.equal(answer.success, false, command);
  }
  await response(a, request(a, 'launch', { program: program('loop.c'), stopOnEntry: true }));
  await response(a, request(a, 'configurationDone'));
  await event(a, 'stopped');
  const trace = await response(a, request(a, 'stackTrace', { threadId: 1 }));
  const frameId = trace.body.stackFrames[0].id;
  const scopes = await response(a, request(a, 'scopes', { frameId }));
  const ref = scopes.body.scopes[0].variablesReference;
  assert.equal((await response(a, request(a, 'variables', { variablesReference: ref }))).success, true);
  a.messages.length = 0;
  await response(a, request(a, 'next', { threadId: 1 }));
  await event(a, 'stopped');
  for (const [command, args] of [['variables', { variablesReference: ref }], ['scopes', { frameId }],
    ['evaluate', { expression: 'i', frameId }], ['setVariable', { variablesReference: ref, name: 'i', value: '1' }],
    ['variables', { variablesReference: 999999999 }], ['variables', { variablesReference: 'x' }], ['variables', {}]]) {
    const answer = await response(a, request(a, command, args));
    assert.equal(answer.success, false, command);
    assert.match(answer.message, /no (frame|variables reference)/);
  }
  await response(a, request(a, 'continue', { threadId: 1 }));
  await event(a, 'terminated');
  assert.match((await response(a, request(a, 'next', { threadId: 1 }))).message, /not running/);
  assert.match((await response(a, request(a, 'exceptionInfo', { threadId: 1 }))).message, /not running/);
  assert.equal(await endsCleanly(a), 0);
});

test('launch arguments that cannot be used are refused with the reason', async () => {
  const cases = [
    [{ program: '/nonexistent/prog.c' }, /cannot read the program \/nonexistent\/prog.c: No such file/],
    [{ program: program('') }, /cannot read the program .*: it is a directory/],
    [{ program: '/dev/zero' }, /not a regular file/],
    [{}, /needs "program"/],
    [{ program: 7 }, /"program" must be a string/],
    [{ program: program('fact.c'), lf: 'yes' }, /"lf" must be true or false/],
    [{ program: program('fact.c'), maxStatements: -1 }, /maxStatements/],
    [{ program: program('fact.c'), stdin: 'x', stdinFile: program('input.txt') }, /not both/],
    [{ program: program('fact.c'), stdinFile: '/nonexistent/input' }, /cannot read the input file/],
  ];
  for (const [launch, message] of cases) {
    const a = raw();
    await response(a, request(a, 'initialize'));
    const answer = await response(a, request(a, 'launch', launch));
    assert.equal(answer.success, false, JSON.stringify(launch));
    assert.match(answer.message, message);
    assert.equal(await endsCleanly(a), 0);
  }
});

test('a client that vanishes while the program runs, or while it is stopped', async () => {
  for (const stopOnEntry of [false, true]) {
    const a = raw();
    await launched(a, { program: program('endless.c'), stopOnEntry });
    if (stopOnEntry) await event(a, 'stopped');
    else await event(a, 'output');
    assert.equal(await endsCleanly(a), 0);
  }
  // Gone without a word, its end of the pipes closed: writes fail, and the
  // end of input ends the adapter.
  const a = raw();
  await launched(a, { program: program('endless.c') });
  a.child.stdout.destroy();
  assert.equal(await endsCleanly(a), 0);
});
