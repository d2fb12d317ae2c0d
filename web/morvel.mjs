// morvel in JavaScript: the interpreter compiled to WebAssembly, for Node 20
// and for browser (module) workers.
//
//   const morvel = await loadMorvel();
//   const r = morvel.run(source, stdin);          // { stdout, status }
//   const t = morvel.run(source, stdin, { trace: true, maxEvents: 20000 });
//
// A string source is the editor's text: its bare LF line ends become CR LF,
// as program files have. Uint8Array bytes run as they are; strings are
// encoded as UTF-8. Each run has its own interpreter state.
import createMorvelCore from './morvel_core.mjs';

const KINDS = ['statement', 'call', 'return', 'error'];
const DEFAULT_MAX_EVENTS = 20000;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

const isNode = typeof process === 'object' && typeof process.versions?.node === 'string';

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

// The recorded events, from the flat words the glue wrote.
function decodeEvents(words, strings) {
  let at = 0;
  const next = () => words[at++];
  const str = () => {
    const id = next();
    return id < 0 ? undefined : strings[id];
  };
  const vars = (count) => {
    const list = [];
    for (let i = 0; i < count; ++i) list.push({ name: str(), value: next(), isChar: next() === 1 });
    return list;
  };
  const events = [];
  while (at < words.length) {
    const kind = KINDS[next()];
    const event = { kind, offset: next(), line: next(), depth: next() };
    const name = str();
    const value = next();
    const message = str();
    event.output = (next() >>> 0) + next() * 2 ** 32;
    const args = [];
    for (let n = next(); n > 0; --n) args.push(next());
    if (kind === 'call' || kind === 'return') event.name = name;
    if (kind === 'call') event.args = args;
    if (kind === 'return' || kind === 'error') event.value = value;
    if (kind === 'error') event.message = message;
    event.globals = vars(next());
    event.frames = [];
    for (let f = next(); f > 0; --f) {
      const frameName = str();
      event.frames.push({ name: frameName, locals: vars(next()) });
    }
    events.push(event);
  }
  return events;
}

class Morvel {
  #core;
  #broken = false;

  constructor(core) {
    this.#core = core;
    this.version = this.#string(core._web_version());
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
    return {
      trace: Boolean(options.trace),
      onOutput: onOutput ?? null,
      maxEvents: count(options, 'maxEvents', { fallback: DEFAULT_MAX_EVENTS, max: Number.MAX_SAFE_INTEGER, none: -1 }),
      // Below 2^63: the library's bound is a 64-bit integer.
      maxStatements: count(options, 'maxStatements', { fallback: 0, max: 2 ** 63 - 1024, maxText: '2^63 - 1024', none: 0 }),
      outputLimit: count(options, 'outputLimit', { fallback: -1, max: this.outputCap, none: -1 }),
    };
  }

  // options: trace, maxEvents (default 20000), maxStatements (0: none),
  // outputLimit (bytes of stdout kept), onOutput(bytes) (output as written).
  run(source, stdin, options = {}) {
    if (this.#broken) throw new Error('morvel: this instance failed in an earlier run; load a new one');
    const text = toBytes(source, 'source', true);
    const input = toBytes(stdin, 'stdin', false);
    const { trace, onOutput, maxEvents, maxStatements, outputLimit } = this.#options(options);
    const core = this.#core;
    core.onStreamOut = onOutput ? (ptr, count) => onOutput(this.#bytes(ptr, count)) : null;
    const textPtr = this.#copyIn(text);
    const inputPtr = this.#copyIn(input);
    let status;
    try {
      status = core._web_run(textPtr, text.length, inputPtr, input.length, trace ? 1 : 0, maxEvents,
        outputLimit, onOutput ? 1 : 0, maxStatements);
    } catch (error) {
      // A failure of the engine itself (out of memory, say): the instance's
      // memory can no longer be trusted.
      this.#broken = true;
      throw new Error(`morvel: the run failed in the engine: ${error?.message ?? error}`);
    } finally {
      core.onStreamOut = null;
      core._free(textPtr);
      core._free(inputPtr);
    }
    return this.#result(status, trace);
  }

  #result(status, trace) {
    const core = this.#core;
    const result = { stdout: this.#bytes(core._web_output(), core._web_output_size()), status };
    result.stdoutLength = core._web_output_total();
    if (core._web_output_full()) {
      result.message = `morvel: the output reached ${result.stdout.length} bytes (${result.stdout.length / 2 ** 20} MiB), all that the module keeps; ` +
        'the run was stopped (status 1). Pass outputLimit to keep only the first bytes and run on, ' +
        'or onOutput to be handed them as they are written.';
    }
    if (trace) {
      const strings = [];
      for (let i = 0, n = core._web_string_count(); i < n; ++i) strings.push(this.#string(core._web_string(i)));
      const wordsPtr = core._web_words() >> 2;
      const words = new Int32Array(core.HEAPU8.buffer).slice(wordsPtr, wordsPtr + core._web_word_count());
      result.events = decodeEvents(words, strings);
      result.truncated = core._web_truncated() === 1;
      result.text = this.#bytes(core._web_text(), core._web_text_size());
      const error = new Int32Array(core.HEAPU8.buffer, core._web_error(), 5);
      if (error[0]) {
        result.error = { offset: error[1], line: error[2], value: error[3], message: strings[error[4]] };
      }
    }
    core._web_release();
    return result;
  }
}

export async function loadMorvel() {
  const wasmBinary = await wasmBytes(new URL('./morvel_core.wasm', import.meta.url));
  const core = await createMorvelCore({
    wasmBinary,
    print: (line) => console.log(line),
    printErr: (line) => console.warn(line),
  });
  return new Morvel(core);
}
