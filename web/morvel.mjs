// morvel in JavaScript: the interpreter compiled to WebAssembly, for Node 18
// and later and for browser (module) workers.
//
//   const morvel = await loadMorvel();
//   const r = morvel.run(source, stdin);          // { stdout, status }
//   const t = morvel.run(source, stdin, { trace: true, maxEvents: 20000 });
//
// A string source is the editor's text: its bare LF line ends become CR LF,
// as program files have. Uint8Array bytes run as they are; strings are
// encoded as UTF-8. Each run has its own interpreter state.
import createMorvelCore from './morvel_core.mjs';
import { decodeRecording } from './recording.mjs';

export { decodeRecording };

// The most events a traced run records unless told otherwise (the types
// document it: morvel.d.ts, checked by tests/facts_test.cmake).
export const DEFAULT_MAX_EVENTS = 20000;
// ORDER morvel_severity (include/morvel.h, by value), checked by
// tests/facts_test.cmake.
const SEVERITIES = ['', 'error', 'warning', 'note'];
// ORDER the words of a finding in web/check.cpp (on_finding).
const FINDING_WORDS = 13;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

const isNode = typeof process === 'object' && typeof process.versions?.node === 'string';
// In Node, runAsync runs on a worker thread, whose stack is a size of our
// choosing: the thread loads this module again and serves one run.
const threads = isNode ? await import('node:worker_threads') : null;
const THREAD_MARK = 'morvel.runAsync';
const THREAD_STACK_MB = 4;

async function wasmBytes(url) {
  if (isNode && url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`cannot load ${url}: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

// A numeric option: undefined gives the default; Infinity, no bound (none);
// anything else must be an integer from 0 to max (maxText in the message).
function count(options, name, { fallback, max, maxText = String(max), none }) {
  const value = options[name];
  if (value === undefined) return fallback;
  if (value === Infinity) return none;
  if (typeof value !== 'number' || !Number.isInteger(value) || value < 0 || value > max)
    throw new RangeError(`morvel: ${name} must be an integer from 0 to ${maxText}, or Infinity; not ${describe(value)}`);
  return value;
}

function describe(value) {
  if (typeof value === 'string') return JSON.stringify(value);
  if (typeof value === 'bigint') return `${value}n`;
  if (typeof value === 'number') return String(value);
  return typeof value;
}

function toBytes(value, what, lineEnds) {
  if (value === undefined || value === null) return new Uint8Array(0);
  if (value instanceof Uint8Array) return value;
  if (typeof value === 'string') return encoder.encode(lineEnds ? value.replace(/\r?\n/g, '\r\n') : value);
  throw new TypeError(`${what} must be a string or a Uint8Array`);
}

class Morvel {
  #core;
  #broken = false;
  #ownStack = null;
  #threadUrl = null;  // this module's file, where a Node worker thread can load it
  #thread = null;     // the thread that runs runAsync's runs in Node, once started

  constructor(core) {
    this.#core = core;
    this.version = this.#string(core._web_version());
    // How deep a run may nest, by its stack ("nesting too deep" past it).
    this.nestLimits = Object.freeze({ run: core._web_nest_limit(0), ownStack: core._web_nest_limit(1) });
    // The loader binds an export at its first call; a run of nothing binds
    // _web_run to the WebAssembly function itself, which promising() takes.
    this.run('', '');
    if (threads && import.meta.url.startsWith('file:')) this.#threadUrl = new URL(import.meta.url);
    if (typeof WebAssembly.promising === 'function') {
      try {
        this.#ownStack = WebAssembly.promising(core._web_run);
      } catch {
        this.#ownStack = null;
      }
    }
  }

  #string(ptr) {
    const heap = this.#core.HEAPU8;
    let end = ptr;
    while (heap[end]) ++end;
    return decoder.decode(heap.subarray(ptr, end));
  }

  #bytes(ptr, length) {
    return this.#core.HEAPU8.slice(ptr, ptr + length);
  }

  #copyIn(bytes) {
    const ptr = this.#core._malloc(Math.max(bytes.length, 1));
    if (!ptr) throw new Error('morvel: out of memory');
    this.#core.HEAPU8.set(bytes, ptr);
    return ptr;
  }

  // The module's own bound on stdout, in bytes.
  get outputCap() {
    return this.#core._web_output_cap();
  }

  #options(options) {
    if (options === null || typeof options !== 'object') throw new TypeError('morvel: options must be an object');
    const { onOutput } = options;
    if (onOutput !== undefined && onOutput !== null && typeof onOutput !== 'function')
      throw new TypeError('morvel: onOutput must be a function');
    const { keep = 'first', onRecording } = options;
    if (keep !== 'first' && keep !== 'last') throw new RangeError(`morvel: keep must be 'first' or 'last'`);
    if (onRecording !== undefined && onRecording !== null && typeof onRecording !== 'function')
      throw new TypeError('morvel: onRecording must be a function');
    return {
      trace: Boolean(options.trace),
      decode: options.decode ?? true,
      keepLast: keep === 'last',
      onOutput: onOutput ?? null,
      onRecording: onRecording ?? null,
      maxEvents: count(options, 'maxEvents', { fallback: DEFAULT_MAX_EVENTS, max: Number.MAX_SAFE_INTEGER, none: -1 }),
      // Below 2^63: the library's bound is a 64-bit integer.
      maxStatements: count(options, 'maxStatements', { fallback: 0, max: 2 ** 63 - 1024, maxText: '2^63 - 1024', none: 0 }),
      outputLimit: count(options, 'outputLimit', { fallback: -1, max: this.outputCap, none: -1 }),
    };
  }

  // options: trace, maxEvents (default DEFAULT_MAX_EVENTS), keep ('first' or 'last' of
  // the events), maxStatements (0: none), outputLimit (bytes of stdout
  // kept), onOutput(bytes) (output as written), onRecording(snapshot) (the
  // recording so far, about every 500 ms of a traced run), decode (false:
  // the result's recording left as { words, strings, skip } instead of events).
  run(source, stdin, options = {}) {
    return this.#runHere(source, stdin, options, 0);
  }

  // run() on the stack this thread runs on; ownStack: 1 when it is one of
  // the run's own.
  #runHere(source, stdin, options, ownStack) {
    const job = this.#begin(source, stdin, options);
    let status;
    try {
      status = this.#core._web_run(...job.args, ownStack);
    } catch (error) {
      throw this.#failed(error);
    } finally {
      this.#end(job);
    }
    return this.#result(status, job.trace, job.decode);
  }

  // run(), on a stack of its own: in Node a worker thread's, in a browser
  // where the engine gives one (WebAssembly.promising); there it nests as
  // deep as nestLimits.ownStack instead of nestLimits.run. A Chromium
  // worker's own stack holds about 1,400 nested calls once the engine has
  // optimised the interpreter, such a stack about 2,700. The run does not
  // suspend; the promise is settled when it ends.
  async runAsync(source, stdin, options = {}) {
    if (!this.#ownStack && this.#threadUrl) return this.#runOnThread(source, stdin, options);
    if (!this.#ownStack) return this.run(source, stdin, options);
    const job = this.#begin(source, stdin, options);
    let status;
    try {
      status = await this.#ownStack(...job.args, 1);
    } catch (error) {
      throw this.#failed(error);
    } finally {
      this.#end(job);
    }
    return this.#result(status, job.trace, job.decode);
  }

  // Whether runAsync() runs on a stack of its own.
  get ownStack() {
    return this.#ownStack !== null || this.#threadUrl !== null;
  }

  // Node's runAsync: the run on a worker thread of its own, its output and
  // recordings handed over as messages while it goes on. One thread serves
  // the instance's runs in turn, started at the first and kept while runs
  // wait (it does not hold the process open when idle). The options are
  // checked here first, so that they fail as run() fails.
  #runOnThread(source, stdin, options) {
    if (this.#broken) throw new Error('morvel: this instance failed in an earlier run; load a new one');
    this.#options(options);
    const { onOutput, onRecording } = options;
    const plain = {};
    for (const name of ['trace', 'decode', 'keep', 'maxEvents', 'maxStatements', 'outputLimit'])
      if (options[name] !== undefined) plain[name] = options[name];
    const thread = this.#thread ?? this.#startThread();
    const id = thread.next++;
    thread.worker.postMessage({ id, source, stdin, options: plain, output: typeof onOutput === 'function',
      recording: typeof onRecording === 'function' });
    if (thread.waiting.size === 0) thread.worker.ref();
    return new Promise((resolve, reject) => thread.waiting.set(id, { resolve, reject, onOutput, onRecording }));
  }

  #startThread() {
    const worker = new threads.Worker(this.#threadUrl, { workerData: { [THREAD_MARK]: true },
      resourceLimits: { stackSizeMb: THREAD_STACK_MB } });
    const thread = { worker, next: 0, waiting: new Map() };
    this.#thread = thread;
    const settle = (id) => {
      const run = thread.waiting.get(id);
      thread.waiting.delete(id);
      if (thread.waiting.size === 0) worker.unref();
      return run;
    };
    worker.on('message', ({ id, output, recording, failed, result }) => {
      const run = thread.waiting.get(id);
      if (output) run.onOutput(output);
      else if (recording) run.onRecording(recording);
      else if (failed) settle(id).reject(new Error(failed));
      else settle(id).resolve(result);
    });
    // The thread's own instance failed, not this one: the next run starts
    // another thread.
    const end = (why) => {
      if (this.#thread === thread) this.#thread = null;
      for (const run of thread.waiting.values()) run.reject(new Error(`morvel: the run failed in its thread: ${why}`));
      thread.waiting.clear();
    };
    worker.on('error', (error) => end(error?.message ?? error));
    worker.on('exit', () => end('it ended without a result'));
    worker.unref();
    return thread;
  }

  // The worker thread's side: each run asked for, on this thread's stack,
  // which is the runs' own. An instance the engine failed ends the thread.
  static async serveThread({ parentPort }) {
    const morvel = await loadMorvel();
    parentPort.on('message', ({ id, source, stdin, options, output, recording }) => {
      const post = (message) => parentPort.postMessage({ id, ...message });
      if (output) options.onOutput = (bytes) => post({ output: bytes });
      if (recording) options.onRecording = (snapshot) => post({ recording: snapshot });
      try {
        post({ result: morvel.#runHere(source, stdin, options, 1) });
      } catch (error) {
        post({ failed: error.message });
        if (morvel.#broken) parentPort.close();
      }
    });
  }

  #begin(source, stdin, options) {
    if (this.#broken) throw new Error('morvel: this instance failed in an earlier run; load a new one');
    const text = toBytes(source, 'source', true);
    const input = toBytes(stdin, 'stdin', false);
    const { trace, decode, keepLast, onOutput, onRecording, maxEvents, maxStatements, outputLimit } = this.#options(options);
    const core = this.#core;
    core.onStreamOut = onOutput ? (ptr, count) => onOutput(this.#bytes(ptr, count)) : null;
    core.onRecording = trace && onRecording ? (ptr, count, skip) => onRecording(this.#snapshot(ptr, count, skip)) : null;
    const textPtr = this.#copyIn(text);
    const inputPtr = this.#copyIn(input);
    const args = [textPtr, text.length, inputPtr, input.length, trace ? 1 : 0, keepLast ? 1 : 0,
      maxEvents, outputLimit, onOutput ? 1 : 0, core.onRecording ? 1 : 0, maxStatements];
    return { args, trace, decode, textPtr, inputPtr };
  }

  // A failure of the engine itself (out of memory, its stack overflowing):
  // the instance's memory can no longer be trusted.
  #failed(error) {
    this.#broken = true;
    return new Error(`morvel: the run failed in the engine: ${error?.message ?? error}`);
  }

  #end({ textPtr, inputPtr }) {
    const core = this.#core;
    core.onStreamOut = null;
    core.onRecording = null;
    core._free(textPtr);
    core._free(inputPtr);
  }

  // The learner's check: the findings of a program text, without running it.
  // A string is the editor's text (its line ends read as CR LF); offsets
  // are bytes of its UTF-8.
  check(source) {
    if (this.#broken) throw new Error('morvel: this instance failed in an earlier run; load a new one');
    const lf = typeof source === 'string';
    const text = lf ? encoder.encode(source) : toBytes(source, 'source', false);
    const core = this.#core;
    const ptr = this.#copyIn(text);
    try {
      core._web_check(ptr, text.length, lf ? 1 : 0);
    } finally {
      core._free(ptr);
    }
    const words = this.#words(core._web_check_words(), core._web_check_word_count());
    const strings = [];
    for (let i = 0, n = core._web_check_string_count(); i < n; ++i) strings.push(this.#string(core._web_check_string(i)));
    const str = (id) => (id < 0 ? null : strings[id]);
    const findings = [];
    for (let at = 0; at + FINDING_WORDS <= words.length; at += FINDING_WORDS) {
      const w = words.subarray(at, at + FINDING_WORDS);
      findings.push({
        severity: SEVERITIES[w[0]] ?? 'note', id: str(w[1]),
        start: { line: w[2], column: w[3], offset: w[4] }, end: { line: w[5], column: w[6], offset: w[7] },
        message: str(w[8]), interpreterMessage: str(w[9]), replacement: str(w[10]),
        replaceStart: w[11], replaceEnd: w[12],
      });
    }
    return findings;
  }

  #strings() {
    const core = this.#core;
    const strings = [];
    for (let i = 0, n = core._web_string_count(); i < n; ++i) strings.push(this.#string(core._web_string(i)));
    return strings;
  }

  #words(ptr, count) {
    return new Int32Array(this.#core.HEAPU8.buffer).slice(ptr >> 2, (ptr >> 2) + count);
  }

  // The recording so far, undecoded (decodeRecording(words, strings, skip)
  // decodes it), with the loaded text and how many events came before it.
  #snapshot(ptr, count, skip) {
    const core = this.#core;
    return {
      words: this.#words(ptr, count), strings: this.#strings(), skip,
      dropped: core._web_dropped() + skip, text: this.#bytes(core._web_text(), core._web_text_size()),
    };
  }

  #result(status, trace, decode) {
    const core = this.#core;
    const result = { stdout: this.#bytes(core._web_output(), core._web_output_size()), status };
    result.stdoutLength = core._web_output_total();
    if (core._web_output_full()) {
      result.message = `morvel: the output reached ${result.stdout.length} bytes (${result.stdout.length / 2 ** 20} MiB), all that the module keeps; ` +
        'the run was stopped (status 1). Pass outputLimit to keep only the first bytes and run on, ' +
        'or onOutput to be handed them as they are written.';
    }
    if (trace) {
      const skip = core._web_skip();
      const words = this.#words(core._web_words(), core._web_word_count());
      // Undecoded, the recording is one buffer: cheap to post to a page.
      if (decode) result.events = decodeRecording(words, this.#strings(), skip);
      else result.recording = { words, strings: this.#strings(), skip };
      result.dropped = core._web_dropped() + skip;
      result.truncated = core._web_truncated() === 1 || result.dropped > 0;
      result.text = this.#bytes(core._web_text(), core._web_text_size());
      const error = new Int32Array(core.HEAPU8.buffer, core._web_error(), 4);
      if (error[0]) {
        const message = this.#string(core._web_error_message());
        result.error = { offset: error[1], line: error[2], value: error[3], message };
      }
    }
    core._web_release();
    return result;
  }
}

if (threads && !threads.isMainThread && threads.workerData?.[THREAD_MARK]) Morvel.serveThread(threads);

// Under Node 18's engine (V8 10) the interpreter's recursive functions (the
// call, the statement loop, the first levels of an expression), which loop
// little per call, kept their first-compiled code for good under the
// engine's budget (1,800,000): as measured, its returns seem not to count
// towards a function's optimisation, only its loops' back edges; and
// fib's run() took about 1.7 times as long as with them optimised. That code
// takes the budget in when it is compiled, so a small one is set for this
// module's compile alone (V8 10 compiles every function then), unless the
// process was given a budget of its own.
const TIERING_BUDGET = 10000;
const ENGINE_BUDGET = 1800000;

async function compile(bytes) {
  const old = isNode && Number(process.versions.v8.split('.')[0]) <= 10 &&
    ![...process.execArgv, process.env.NODE_OPTIONS ?? ''].some((flag) => flag.includes('tiering-budget'));
  const { setFlagsFromString } = old ? await import('node:v8') : {};
  if (typeof setFlagsFromString !== 'function') return WebAssembly.compile(bytes);
  setFlagsFromString(`--wasm-tiering-budget=${TIERING_BUDGET}`);
  try {
    return await WebAssembly.compile(bytes);
  } finally {
    setFlagsFromString(`--wasm-tiering-budget=${ENGINE_BUDGET}`);
  }
}

export async function loadMorvel() {
  const wasm = await compile(await wasmBytes(new URL('./morvel_core.wasm', import.meta.url)));
  let failed;
  const failure = new Promise((resolve, reject) => {
    failed = reject;
  });
  const core = await Promise.race([failure, createMorvelCore({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm), failed);
      return {};
    },
    print: (line) => console.log(line),
    printErr: (line) => console.warn(line),
  })]);
  return new Morvel(core);
}
