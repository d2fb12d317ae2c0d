// Drives morvel-dap with the protocol's own test client. Every event the
// adapter sends is queued, so that a test can wait for one that came
// before the test asked for it.
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { DebugClient } from '@vscode/debugadapter-testsupport';

export const adapter = process.env.MORVEL_DAP;
export const programs = fileURLToPath(new URL('./programs/', import.meta.url));
export const program = (name) => programs + name;
const TIMEOUT = 30000; // the sanitizer build is slow
export const clients = new Set(); // ended after each test, passed or failed

class queue {
  constructor(dc, name) {
    this.items = [];
    this.waiters = [];
    dc.on(name, (e) => {
      const waiter = this.waiters.shift();
      if (waiter) waiter(e);
      else this.items.push(e);
    });
  }

  next(what) {
    if (this.items.length) return Promise.resolve(this.items.shift());
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${what} event`)), TIMEOUT);
      this.waiters.push((e) => {
        clearTimeout(timer);
        resolve(e);
      });
    });
  }
}

// A launched session, configured and running: stopped, exited and
// terminated events queued; output collected.
export async function start(launch, { breakpoints = [], functions = [], filters = ['error'], initialize } = {}) {
  const dc = new DebugClient(adapter, '--stdio', 'morvel');
  dc.defaultTimeout = TIMEOUT;
  await dc.start();
  clients.add(dc);
  const s = {
    dc,
    stdout: '',
    console: [],
    stops: new queue(dc, 'stopped'),
    exits: new queue(dc, 'exited'),
    terminations: new queue(dc, 'terminated'),
  };
  dc.on('output', (e) => {
    if (e.body.category === 'stdout') s.stdout += e.body.output;
    else s.console.push(e.body.output);
  });
  const initialized = dc.waitForEvent('initialized');
  s.capabilities = (await dc.initializeRequest(initialize)).body;
  await dc.launchRequest(launch);
  await initialized;
  s.breakpoints = (await dc.setBreakpointsRequest({ source: { path: launch.program }, breakpoints })).body.breakpoints;
  s.functions = (await dc.setFunctionBreakpointsRequest({ breakpoints: functions })).body.breakpoints;
  await dc.setExceptionBreakpointsRequest({ filters });
  await dc.configurationDoneRequest();
  return s;
}

export async function stop(s) {
  await s.dc.stop();
  clients.delete(s.dc);
}

export function endAll() {
  for (const dc of clients) dc.stopAdapter();
  clients.clear();
}

// The next stop: its reason and where the running function stands.
export async function stopped(s, reason) {
  const e = await s.stops.next('stopped');
  if (reason) assert.equal(e.body.reason, reason);
  const frames = (await s.dc.stackTraceRequest({ threadId: 1 })).body.stackFrames;
  return { event: e, frames, line: frames[0].line, name: frames[0].name };
}

// A request that moves the run, then the stop it leads to.
export async function move(s, command, reason = 'step', args = {}) {
  await s.dc.send(command, { threadId: 1, ...args });
  return stopped(s, reason);
}

// name -> value of a frame's Locals (frameId from a stack trace) or of Globals.
export async function variables(s, frameId, scope = 'Locals') {
  const scopes = (await s.dc.scopesRequest({ frameId })).body.scopes;
  const ref = scopes.find((x) => x.name === scope).variablesReference;
  const vars = (await s.dc.variablesRequest({ variablesReference: ref })).body.variables;
  return Object.fromEntries(vars.map((v) => [v.name, v.value]));
}

export async function exitCode(s) {
  const e = await s.exits.next('exited');
  await s.terminations.next('terminated');
  return e.body.exitCode;
}

// A request that must fail; returns its message.
export async function refused(promise) {
  try {
    await promise;
  } catch (e) {
    return e.message;
  }
  assert.fail('the request succeeded');
}
