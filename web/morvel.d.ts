// Types of the morvel module (morvel.mjs): the interpreter compiled to
// WebAssembly. The shapes follow what morvel.mjs returns; the README of the
// package says what each field means.

/** A program or its input: a string (encoded as UTF-8) or raw bytes. */
export type Input = string | Uint8Array;

export interface RunOptions {
  /** Record the run's events (statements, calls, returns, the error). */
  trace?: boolean;
  /** The most events recorded (default 20000); Infinity for no bound. */
  maxEvents?: number;
  /** Stop with status 3 after that many statements; 0 or Infinity for none. */
  maxStatements?: number;
  /** The most bytes of stdout kept (stdoutLength counts them all). */
  outputLimit?: number;
  /** The output handed over while the run goes on. */
  onOutput?: ((bytes: Uint8Array) => void) | null;
  /** Which events a traced run keeps when it has more than maxEvents: the first (default) or the last. */
  keep?: 'first' | 'last';
  /** A traced run's recording so far, handed over about every 500 ms while it runs. */
  onRecording?: ((snapshot: RecordingSnapshot) => void) | null;
  /** false: a traced run's recording is left undecoded (see decodeRecording). */
  decode?: boolean;
}

export interface TraceOptions extends RunOptions {
  trace: true;
  decode?: true;
}

export interface RecordOptions extends RunOptions {
  trace: true;
  decode: false;
}

/** A recording as the module keeps it: decodeRecording(words, strings, skip) gives its events. */
export interface Recording {
  words: Int32Array;
  strings: string[];
  /** Events left out before the first one recorded. */
  skip: number;
}

export interface RecordingSnapshot extends Recording {
  /** Events that came before the first one kept. */
  dropped: number;
  /** The loaded text, the bytes the offsets point into. */
  text: Uint8Array;
}

export interface Variable {
  name: string;
  value: number;
  isChar: boolean;
}

export interface Frame {
  name: string;
  locals: Variable[];
}

interface EventCommon {
  offset: number;
  /** The library's count of carriage returns before the cursor. */
  line: number;
  /** The call depth; main is 1. */
  depth: number;
  /** The bytes written before the event. */
  output: number;
  globals: Variable[];
  /** The active calls, main's first. */
  frames: Frame[];
}

export interface StatementEvent extends EventCommon {
  kind: 'statement';
}

export interface CallEvent extends EventCommon {
  kind: 'call';
  name: string;
  args: number[];
}

export interface ReturnEvent extends EventCommon {
  kind: 'return';
  name: string;
  /** The value returned. */
  value: number;
}

export interface RunErrorEvent extends EventCommon {
  kind: 'error';
  /** The error code. */
  value: number;
  message: string;
}

export type MorvelEvent = StatementEvent | CallEvent | ReturnEvent | RunErrorEvent;

export interface RunResult {
  /** Exactly the bytes `morvel FILE` writes (up to outputLimit). */
  stdout: Uint8Array;
  /** The exit status `morvel FILE` gives. */
  status: number;
  /** Every byte written, kept or not. */
  stdoutLength: number;
  /** Set when the run was stopped because its output filled what the module keeps. */
  message?: string;
}

export interface RunError {
  offset: number;
  line: number;
  value: number;
  message: string;
}

interface TracedResult extends RunResult {
  /** True when the run had more events than maxEvents. */
  truncated: boolean;
  /** Events that came before the first one kept (keep: 'last'). */
  dropped: number;
  /** The loaded text, the bytes the offsets point into. */
  text: Uint8Array;
  /** The error the run ended with, if any (kept even when the recording was cut). */
  error?: RunError;
}

export interface TraceResult extends TracedResult {
  events: MorvelEvent[];
}

export interface RecordResult extends TracedResult {
  recording: Recording;
}

/** A place in the text: 1-based line and column (LF, CR LF or a lone CR ends a line), byte offset. */
export interface Position {
  line: number;
  column: number;
  offset: number;
}

/** One finding of the learner's check. */
export interface Finding {
  severity: 'error' | 'warning' | 'note';
  /** Stable, e.g. 'else-if', listed in the manual's section "The learner's check". */
  id: string;
  start: Position;
  end: Position;
  message: string;
  /** The report the interpreter gives for it, or null when it gives none. */
  interpreterMessage: string | null;
  /** The text to write instead of the bytes [replaceStart, replaceEnd), or null. */
  replacement: string | null;
  replaceStart: number;
  replaceEnd: number;
}

export interface Morvel {
  /** The interpreter's version, as `morvel-trace --version` shows it. */
  readonly version: string;
  /** The most bytes of stdout the module keeps. */
  readonly outputCap: number;
  run(source: Input, stdin?: Input | null, options?: RunOptions & { trace?: false }): RunResult;
  run(source: Input, stdin: Input | null | undefined, options: TraceOptions): TraceResult;
  run(source: Input, stdin: Input | null | undefined, options: RecordOptions): RecordResult;
  run(source: Input, stdin?: Input | null, options?: RunOptions): RunResult | TraceResult | RecordResult;
  /**
   * `run`, on a stack of its own where the engine offers one
   * (`WebAssembly.promising`), deeper than a browser worker's own; elsewhere
   * `run` itself, its result in a promise.
   */
  runAsync(source: Input, stdin?: Input | null, options?: RunOptions & { trace?: false }): Promise<RunResult>;
  runAsync(source: Input, stdin: Input | null | undefined, options: TraceOptions): Promise<TraceResult>;
  runAsync(source: Input, stdin: Input | null | undefined, options: RecordOptions): Promise<RecordResult>;
  runAsync(source: Input, stdin?: Input | null, options?: RunOptions): Promise<RunResult | TraceResult | RecordResult>;
  /** Whether `runAsync` runs on a stack of its own. */
  readonly ownStack: boolean;
  /**
   * The levels of nesting a run may take (statements and expressions, all
   * active calls together) before it reports "nesting too deep": `run` on
   * its caller's stack, `ownStack` for `runAsync` on a stack of its own.
   */
  readonly nestLimits: { readonly run: number; readonly ownStack: number };
  /** The learner's check, without running: a string's line ends are read as CR LF; offsets are bytes of its UTF-8. */
  check(source: Input): Finding[];
}

/** The events of an undecoded recording. */
export function decodeRecording(words: Int32Array, strings: string[], skip?: number): MorvelEvent[];

/** Loads the WebAssembly file found beside the module (morvel_core.wasm). */
export function loadMorvel(): Promise<Morvel>;

/** The maxEvents of a traced run that names none. */
export const DEFAULT_MAX_EVENTS: number;
