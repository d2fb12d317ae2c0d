// The playground page: the editor, the example picker, Run / Stop, the
// output, and the step view of the last run. Programs run in a module
// worker; Stop terminates it and starts a fresh one, so an endless program
// never blocks the page, and keeps the steps the worker last handed over
// (it posts its recording about every 500 ms). Every run is traced, keeping
// its last MAX_EVENTS events, so the step view is there when it ends. Share
// copies a link holding the program, its input and the step; #embed shows
// the step view alone, for an iframe.
import { Editor } from './editor.mjs';
import { OutputPane, OutputKeep } from './output.mjs';
import { StepView } from './steps.mjs';
import { encodeLink, decodeLink, linkParams, makeHash, MAX_LINK } from './link.mjs';
import { decodeRecording } from './recording.mjs';
import { fillHelp } from './help.mjs';
import { loadMorvel } from './morvel.mjs';

const MAX_EVENTS = 200000; // every bundled example's whole run but collatz's
const OUTPUT_KEPT = 4 << 20; // bytes of output kept for the step view
// What morvel's loader keeps of a program text: MORVEL_TEXT_MAX
// (include/morvel.h), checked by tests/facts_test.cmake.
const LOADED_BYTES = 9999;
const WIDE = '(min-width: 1000px)';

const $ = (id) => document.getElementById(id);
const editor = new Editor($('editor'), $('gutter-lines'), $('error-mark'), $('paint'));
const output = new OutputPane($('output'), $('output-note'));
const kept = new OutputKeep(OUTPUT_KEPT);
const steps = new StepView({
  section: $('steps'), body: $('step-body'), first: $('first'), prev: $('prev'), next: $('next'), last: $('last'),
  prevBreak: $('prev-break'), nextBreak: $('next-break'), slider: $('slider'), label: $('step-label'),
  traceNote: $('trace-note'), event: $('step-event'), note: $('step-note'), code: $('step-code'),
  callStack: $('call-stack'), globals: $('globals'), locals: $('locals'), output: $('step-output'),
}, { onMove: () => $('share-link').hidden || showShareLink() });
const embedded = linkParams(location.hash).embed;
let program = null; // the running or last program's link part (p=...)

function say(text) {
  $('state').textContent = text;
  $('state').title = text;
}

function showNote(id, text) {
  $(id).hidden = !text;
  $(id).textContent = text ?? '';
}

// Runs one program at a time in a worker; a job sent before the worker is
// ready waits for it.
class Runner {
  #worker = null;
  #ready = false;
  #job = null;
  #handlers;

  constructor(handlers) {
    this.#handlers = handlers;
    this.#start();
  }

  get busy() {
    return this.#job !== null;
  }

  run(job) {
    if (this.#job) this.#restart();
    this.#job = job;
    if (this.#ready) this.#worker.postMessage({ type: 'run', ...job });
  }

  stop() {
    if (!this.#job) return;
    this.#job = null;
    this.#restart();
  }

  #restart() {
    this.#worker.terminate();
    this.#start();
  }

  #start() {
    this.#ready = false;
    const worker = new Worker(new URL('worker.mjs', import.meta.url), { type: 'module' });
    this.#worker = worker;
    worker.onmessage = ({ data }) => this.#receive(worker, data);
    worker.onerror = (event) => {
      event.preventDefault();
      this.#fail(worker, `the worker failed: ${event.message ?? 'no message'}`);
    };
  }

  #receive(worker, data) {
    if (worker !== this.#worker) return;
    if (data.type === 'ready') {
      this.#ready = true;
      this.#handlers.ready(data.version);
      if (this.#job) worker.postMessage({ type: 'run', ...this.#job });
    } else if (data.type === 'output') {
      if (this.#job) this.#handlers.output(data.bytes);
    } else if (data.type === 'recording') {
      if (this.#job) this.#handlers.recording(data.snapshot);
    } else if (data.type === 'done') {
      this.#job = null;
      this.#handlers.done(data.result);
    } else if (data.type === 'failed') {
      this.#fail(worker, data.message);
    }
  }

  // The instance cannot be trusted after a failure: start a fresh worker.
  #fail(worker, message) {
    if (worker !== this.#worker) return;
    const hadJob = this.#job !== null;
    this.#job = null;
    this.#restart();
    this.#handlers.failed(message, hadJob);
  }
}

function setRunning(running) {
  $('stop').disabled = !running;
  document.body.classList.toggle('running', running);
}

// Clear messages about texts morvel will not run as the editor shows them.
function sourceNotes(bytes) {
  const notes = [];
  const zero = bytes.indexOf(0);
  if (zero >= 0 && zero < LOADED_BYTES) {
    const line = bytes.subarray(0, zero).filter((b) => b === 0x0a).length + 1;
    notes.push(`The text has a zero byte in line ${line}: morvel's loader ends the text there.`);
  }
  if (bytes.length > LOADED_BYTES)
    notes.push(`The program is ${bytes.length.toLocaleString('en')} bytes with CR LF line ends; ` +
      `morvel loads only the first ${LOADED_BYTES.toLocaleString('en')}.`);
  return notes.join(' ');
}

let runStarted = 0;
let linkRequest = 0;

async function keepInLink(source, input) {
  const request = ++linkRequest;
  const link = await encodeLink({ source, input });
  if (request !== linkRequest) return; // a later run's link replaces this one
  if (link.length > MAX_LINK) {
    program = null;
    showNote('link-note', 'The program is too long to be kept in the page\u2019s address; the link does not reproduce it.');
    history.replaceState(null, '', location.pathname + location.search + makeHash({ embed: embedded }));
    return;
  }
  program = link;
  showNote('link-note', '');
  history.replaceState(null, '', location.pathname + location.search + makeHash({ program, embed: embedded }));
  $('open-full').href = `./${makeHash({ program })}`;
}

// The address of this program, its input and the step shown.
function shareHash() {
  const step = steps.count ? steps.current + 1 : null;
  return makeHash({ program, step, embed: embedded });
}

function showShareLink() {
  const link = $('share-link');
  link.value = new URL(shareHash(), location.href).href;
  link.hidden = false;
  return link.value;
}

async function share() {
  if (!program) {
    say('This program is too long for a link, or has not been run yet: run it, then share.');
    return;
  }
  history.replaceState(null, '', location.pathname + location.search + shareHash());
  const url = showShareLink();
  document.body.classList.add('sharing');
  try {
    await navigator.clipboard.writeText(url);
    say('Link copied: it opens this program and its input at this step.');
  } catch {
    $('share-link').select();
    say('The link is below the header, selected: copy it with Ctrl+C.');
  }
}

let lastSnapshot = null;

// The learner's check, as the program is typed: marks in the editor and a
// list under it, each finding with its replacement a click away. It runs
// here, not in the worker, which may be busy running.
const checker = loadMorvel().catch(() => null);
let findings = [];
let checkTimer = 0;

// Character index of a byte offset into the UTF-8 of text.
function charIndex(text, bytes, offset) {
  return bytes.length === text.length ? offset : new TextDecoder().decode(bytes.subarray(0, offset)).length;
}

async function checkNow() {
  const morvel = await checker;
  if (!morvel) return;
  const text = editor.text;
  const bytes = new TextEncoder().encode(text);
  findings = morvel.check(text).map((f) => {
    const from = charIndex(text, bytes, f.start.offset);
    const to = charIndex(text, bytes, Math.max(f.end.offset, f.start.offset));
    const lineStart = text.lastIndexOf('\n', from - 1) + 1;
    return { ...f, from, to, line: f.start.line - 1, column: from - lineStart,
      replaceFrom: charIndex(text, bytes, f.replaceStart), replaceTo: charIndex(text, bytes, f.replaceEnd) };
  });
  editor.setFindings(findings.map((f) => ({ line: f.line, from: f.column, to: f.column + Math.max(1, f.to - f.from),
    severity: f.severity, message: f.message })));
  const list = $('findings');
  list.replaceChildren(...findings.map((f) => findingItem(f)));
  list.hidden = findings.length === 0;
}

function findingItem(f) {
  const item = document.createElement('li');
  item.className = f.severity;
  const where = document.createElement('button');
  where.type = 'button';
  where.className = 'where';
  where.textContent = `Line ${f.line + 1}`;
  where.addEventListener('click', () => editor.select(f.from, f.to));
  const message = document.createElement('span');
  message.textContent = f.interpreterMessage ? `${f.message} (morvel reports \u201c${f.interpreterMessage}\u201d)` : f.message;
  item.append(where, message);
  if (f.replacement !== null) {
    const apply = document.createElement('button');
    apply.type = 'button';
    apply.className = 'apply';
    apply.textContent = `Write ${f.replacement.length > 30 ? `${f.replacement.slice(0, 30)}\u2026` : f.replacement}`;
    apply.title = `Replace with: ${f.replacement}`;
    apply.addEventListener('click', () => {
      editor.replaceRange(f.replaceFrom, f.replaceTo, f.replacement);
      checkNow();
    });
    item.append(apply);
  }
  return item;
}

function checkSoon() {
  clearTimeout(checkTimer);
  checkTimer = setTimeout(checkNow, 200);
}

// After a failed run: the finding that most probably caused its error.
function probableCause(line, message) {
  return findings.find((f) => f.interpreterMessage === message && f.line <= line) ??
    findings.find((f) => f.severity === 'error' && f.line <= line) ?? null;
}

function run() {
  const source = editor.text;
  const input = $('stdin').value;
  const bytes = new TextEncoder().encode(source.replace(/\r?\n/g, '\r\n'));
  showNote('source-note', sourceNotes(bytes));
  output.reset();
  kept.reset();
  lastSnapshot = null;
  steps.clear();
  editor.markLine(null);
  $('exit-status').textContent = '';
  showNote('error-report', '');
  $('error-report').hidden = true;
  keepInLink(source, input);
  // The findings of this very text, for the cause of a failure.
  clearTimeout(checkTimer);
  checkNow();
  runStarted = performance.now();
  setRunning(true);
  say('Running…');
  runner.run({ source: bytes, input, maxEvents: MAX_EVENTS });
  if (!window.matchMedia(WIDE).matches && !embedded) $('results').scrollIntoView({ block: 'start' });
}

// Ends the run; the step view opens on what the worker last handed over.
function stop() {
  if (!runner.busy) return;
  runner.stop();
  setRunning(false);
  $('exit-status').textContent = '(stopped)';
  if (!lastSnapshot) {
    say('Stopped. The program was ended before anything was recorded; run it again or another one.');
    return;
  }
  const { words, strings, skip, dropped, text } = lastSnapshot;
  const events = decodeRecording(words, strings, skip);
  steps.show({ events, text, dropped, truncated: dropped > 0, stopped: true }, (n) => kept.textUpTo(n));
  say(`Stopped. The program was ended; the step view shows the last ${steps.count.toLocaleString('en')} steps recorded.`);
}

function lineOfOffset(text, offset) {
  let line = 0;
  for (let i = 0; i < offset && i < text.length; ++i) if (text[i] === 0x0a) ++line;
  return line;
}

function finished(result) {
  const { words, strings, skip } = result.recording;
  result.events = decodeRecording(words, strings, skip);
  setRunning(false);
  const ms = Math.round(performance.now() - runStarted);
  $('exit-status').textContent = `exit status ${result.status}`;
  say(`Finished in ${ms} ms with exit status ${result.status}.`);
  if (result.error) {
    const line = lineOfOffset(result.text, result.error.offset);
    editor.markLine(line);
    const report = $('error-report');
    report.hidden = false;
    report.textContent = `Line ${line + 1}: ${result.error.message}.`;
    const how = document.createElement('small');
    how.textContent = `The output above shows morvel\u2019s own report, as the command prints it: ` +
      `\u201c${result.error.message} in line ${result.error.line}\u201d. It counts lines from 0, ` +
      `so its line ${result.error.line} is line ${line + 1} here, as everywhere on this page.`;
    report.append(how);
    const cause = probableCause(line, result.error.message);
    if (cause) {
      const why = document.createElement('small');
      why.className = 'cause';
      why.textContent = `Probable cause, line ${cause.line + 1}: ${cause.message}`;
      report.append(why);
    }
  }
  steps.show(result, (n) => kept.textUpTo(n));
  if (!window.matchMedia(WIDE).matches && !embedded) $('results').scrollIntoView({ block: 'start' });
  // After an error the step view opens at the error; a shared link at its step.
  if (pendingStep !== null) steps.go(pendingStep - 1);
  else if (result.error) steps.go(Infinity);
  pendingStep = null;
}

let pendingStep = null;

function failed(message, hadJob) {
  if (hadJob) {
    setRunning(false);
    $('exit-status').textContent = '(failed)';
  }
  say(`${message}. A fresh interpreter was started.`);
}

let greeted = false;

const runner = new Runner({
  // Also after each Stop, when the message about the stop stays.
  ready: (version) => {
    $('run').disabled = false;
    if (!greeted && !runner.busy) say(`Ready (morvel ${version}). Ctrl+Enter runs the program.`);
    greeted = true;
  },
  output: (bytes) => {
    output.append(bytes);
    kept.append(bytes);
  },
  recording: (snapshot) => {
    lastSnapshot = snapshot;
  },
  done: finished,
  failed,
});

async function loadExamples() {
  const response = await fetch('examples.json');
  const examples = await response.json();
  const picker = $('example');
  for (const example of examples) {
    const option = document.createElement('option');
    option.value = example.name;
    option.textContent = example.summary ? `${example.name}: ${example.summary}` : example.name;
    picker.append(option);
  }
  picker.addEventListener('change', () => {
    const chosen = examples.find((e) => e.name === picker.value);
    if (!chosen) return;
    editor.text = chosen.source;
    $('stdin').value = chosen.input;
  });
  return examples;
}

function toggleHelp(open = $('help').hidden) {
  $('help').hidden = !open;
  $('help-button').setAttribute('aria-expanded', String(open));
  document.body.classList.toggle('help-open', open);
}

// Escape stops a run; Ctrl+Enter runs.
function globalKey(event) {
  if ((event.ctrlKey || event.metaKey) && event.key === 'Enter') {
    event.preventDefault();
    if (!$('run').disabled) run();
  } else if (event.key === 'Escape' && runner.busy) {
    stop();
  }
}

async function start() {
  if (embedded) document.body.classList.add('embed');
  $('run').addEventListener('click', run);
  $('stop').addEventListener('click', stop);
  $('share').addEventListener('click', share);
  $('help-button').addEventListener('click', () => toggleHelp());
  fillHelp($('help-body'), (source) => {
    editor.text = source;
    $('stdin').value = '';
    $('example').value = '';
    toggleHelp(false);
    editor.focus();
  });
  document.addEventListener('keydown', globalKey);
  editor.onInput(() => {
    editor.markLine(null);
    $('example').value = '';
    checkSoon();
  });
  editor.onChange(checkSoon);
  const examples = await loadExamples();
  const linked = await decodeLink(location.hash);
  if (linked) {
    pendingStep = linkParams(location.hash).step;
    $('example').value = '';
    editor.text = linked.source;
    $('stdin').value = linked.input;
    run();
  } else if (examples.length) {
    const first = examples.find((e) => e.name === 'countdown') ?? examples[0];
    $('example').value = first.name;
    editor.text = first.source;
    $('stdin').value = first.input;
  }
}

// The site offline after a first visit (web/service-worker.js.in). Only a
// secure context (HTTPS, localhost) has service workers; elsewhere the page
// simply needs the network.
function workOffline() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('service-worker.js').catch((failure) => {
    console.warn(`The playground will need the network: ${failure.message}`);
  });
}

workOffline();
start();
