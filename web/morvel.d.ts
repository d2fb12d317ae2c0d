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
}

export interface TraceOptions extends RunOptions {
  trace: true;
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

export interface TraceResult extends RunResult {
  events: MorvelEvent[];
  /** True when the run had more events than maxEvents. */
  truncated: boolean;
  /** The loaded text, the bytes the offsets point into. */
  text: Uint8Array;
  /** The error the run ended with, if any (kept even when the recording was cut). */
  error?: RunError;
}

export interface Morvel {
  /** The interpreter's version, as `morvel-trace --version` shows it. */
  readonly version: string;
  /** The most bytes of stdout the module keeps. */
  readonly outputCap: number;
  run(source: Input, stdin?: Input | null, options?: RunOptions & { trace?: false }): RunResult;
  run(source: Input, stdin: Input | null | undefined, options: TraceOptions): TraceResult;
  run(source: Input, stdin?: Input | null, options?: RunOptions): RunResult | TraceResult;
}

/** Loads the WebAssembly file found beside the module (morvel_core.wasm). */
export function loadMorvel(): Promise<Morvel>;
