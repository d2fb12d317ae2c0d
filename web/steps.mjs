// The step view of a traced run (the steps of step-model.mjs): the program
// with an arrow at the statement about to run and a lighter one at the
// statement just run, the call stack and every frame's variables as they
// are before the marked statement runs (changed ones marked), a return's
// value on its frame, the output so far, and a plain-words note where morvel
// surprises. First / Prev / Next / Last, the slider and the keys (arrows,
// Home, End, j / k) move through the steps; a click on a line number runs to
// that line, a click beside it sets a breakpoint that the breakpoint buttons
// stop at, forwards and backwards. Every line number counts from 1.
import { buildSteps, describe, lineStarts } from './step-model.mjs';
import { commentStates, paintLine } from './highlight.mjs';

const decoder = new TextDecoder();

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function valueText({ value, isChar }) {
  if (isChar && value >= 32 && value < 127) return `${value} '${String.fromCharCode(value)}'`;
  return String(value);
}

function variableTable(vars, keyOf, step, emptyText) {
  if (!vars.length) return element('p', 'empty', emptyText);
  const table = element('table', 'vars');
  vars.forEach((v, i) => {
    const row = table.insertRow();
    row.insertCell().textContent = v.name === '' ? '(argument)' : v.name;
    row.insertCell().textContent = valueText(v);
    row.cells[1].className = 'value';
    if (step.changed.has(keyOf(v, i)) && step.justRan) {
      row.classList.add('changed');
      row.title = `changed by line ${step.justRan.line + 1}`;
    }
  });
  return table;
}

export class StepView {
  #el;
  #steps = [];
  #result = null;
  #lines = [];
  #starts = [];
  #rows = [];
  #current = 0;
  #breakpoints = new Set();
  #outputOf = () => '';
  #onMove = () => {};

  constructor(elements, { onMove } = {}) {
    this.#el = elements;
    if (onMove) this.#onMove = onMove;
    elements.first.addEventListener('click', () => this.go(0));
    elements.prev.addEventListener('click', () => this.go(this.#current - 1));
    elements.next.addEventListener('click', () => this.go(this.#current + 1));
    elements.last.addEventListener('click', () => this.go(Infinity));
    elements.prevBreak.addEventListener('click', () => this.toBreakpoint(-1));
    elements.nextBreak.addEventListener('click', () => this.toBreakpoint(1));
    elements.slider.addEventListener('input', () => this.go(Number(elements.slider.value)));
    elements.section.addEventListener('keydown', (event) => this.#key(event));
    elements.code.addEventListener('click', (event) => this.#gutterClick(event));
  }

  get current() {
    return this.#current;
  }

  get count() {
    return this.#steps.length;
  }

  get step() {
    return this.#steps[this.#current];
  }

  clear() {
    this.#el.section.classList.add('empty-run');
    this.#el.body.hidden = true;
    this.#result = null;
    this.#steps = [];
  }

  // result: a traced run (events, text, dropped / truncated, stopped);
  // outputOf(bytes) gives the output's text up to that many bytes.
  show(result, outputOf) {
    this.#result = result;
    this.#outputOf = outputOf;
    this.#steps = buildSteps(result);
    const text = result.text ?? new Uint8Array(0);
    const starts = lineStarts(text);
    this.#starts = starts;
    this.#lines = starts.map((start, i) => {
      const end = i + 1 < starts.length ? starts[i + 1] : text.length;
      return decoder.decode(text.subarray(start, end)).replace(/\r?\n$|\r$/, '');
    });
    this.#renderCode();
    const el = this.#el;
    const any = this.#steps.length > 0;
    el.section.classList.toggle('empty-run', !any);
    el.body.hidden = !any;
    el.slider.max = String(Math.max(0, this.#steps.length - 1));
    el.traceNote.hidden = !result.truncated && !result.stopped;
    el.traceNote.textContent = this.#traceNote(result);
    this.go(result.stopped ? Infinity : 0);
  }

  #traceNote(result) {
    const n = (v) => v.toLocaleString('en');
    const parts = [];
    if (result.stopped) parts.push('The run was stopped: these are the steps recorded before Stop.');
    if (result.dropped) parts.push(`${n(result.dropped)} earlier events were not kept; the recording holds the last ${n(result.events.length)}.`);
    else if (result.truncated && !result.stopped)
      parts.push(`The recording was cut after ${n(result.events.length)} events; the program ran on to its end unrecorded.`);
    return parts.join(' ');
  }

  go(index) {
    if (!this.#steps.length) return;
    this.#current = Math.max(0, Math.min(index, this.#steps.length - 1));
    const step = this.step;
    const el = this.#el;
    el.slider.value = String(this.#current);
    el.first.disabled = el.prev.disabled = this.#current === 0;
    el.next.disabled = el.last.disabled = this.#current === this.#steps.length - 1;
    const where = step.frames.at(-1)?.name;
    el.label.textContent = `Step ${this.#current + 1} of ${this.#steps.length}, call level ${step.level}` +
      (where ? ` (in ${where})` : '');
    el.event.textContent = describe(step);
    el.note.hidden = !step.note;
    el.note.textContent = step.note ?? '';
    this.#markCode(step);
    this.#renderState(step);
    this.#onMove(this.#current);
  }

  // The next (direction 1) or previous (-1) step on a breakpoint's line.
  toBreakpoint(direction) {
    for (let i = this.#current + direction; i >= 0 && i < this.#steps.length; i += direction)
      if (this.#breakpoints.has(this.#steps[i].line)) return this.go(i);
    return undefined;
  }

  toggleBreakpoint(line) {
    if (this.#breakpoints.has(line)) this.#breakpoints.delete(line);
    else this.#breakpoints.add(line);
    this.#rows[line]?.classList.toggle('breakpoint', this.#breakpoints.has(line));
  }

  // Runs on to the next step at that line, or back to its first.
  runToLine(line) {
    const after = this.#steps.findIndex((s, i) => i > this.#current && s.line === line);
    const index = after >= 0 ? after : this.#steps.findIndex((s) => s.line === line);
    if (index >= 0) this.go(index);
  }

  #key(event) {
    if (event.target.closest('input[type="range"]') && event.key.startsWith('Arrow')) return;
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const moves = { ArrowRight: 1, ArrowDown: 1, j: 1, ArrowLeft: -1, ArrowUp: -1, k: -1 };
    if (event.key in moves) this.go(this.#current + moves[event.key]);
    else if (event.key === 'Home') this.go(0);
    else if (event.key === 'End') this.go(Infinity);
    else return;
    event.preventDefault();
  }

  #gutterClick(event) {
    const row = event.target.closest('.line');
    if (!row) return;
    const line = Number(row.dataset.line);
    if (event.target.closest('.bp')) this.toggleBreakpoint(line);
    else if (event.target.closest('.number')) this.runToLine(line);
  }

  #renderCode() {
    const code = this.#el.code;
    const states = commentStates(this.#lines);
    const fragment = document.createDocumentFragment();
    this.#rows = this.#lines.map((text, i) => {
      const row = element('div', 'line');
      row.dataset.line = String(i);
      if (this.#breakpoints.has(i)) row.classList.add('breakpoint');
      const bp = element('span', 'bp');
      bp.title = `Breakpoint on line ${i + 1}`;
      const number = element('span', 'number', String(i + 1));
      number.title = `Run to line ${i + 1}`;
      const body = element('span', 'text');
      paintLine(body, text, states[i]);
      row.append(bp, number, element('span', 'arrow'), body);
      row.states = states[i];
      fragment.append(row);
      return row;
    });
    code.replaceChildren(fragment);
  }

  #markCode(step) {
    for (const row of this.#el.code.querySelectorAll('.current, .ran')) {
      row.classList.remove('current', 'ran');
      row.querySelector('.arrow').textContent = '';
      paintLine(row.lastChild, this.#lines[row.dataset.line], row.states);
    }
    const ran = step.justRan;
    if (ran && this.#rows[ran.line]) {
      this.#rows[ran.line].classList.add('ran');
      this.#rows[ran.line].querySelector('.arrow').textContent = '\u25b7';
    }
    const row = this.#rows[step.line];
    if (!row) return;
    row.classList.add('current');
    row.querySelector('.arrow').textContent = step.kind === 'error' ? '\u2716' : '\u25b6';
    const text = this.#lines[step.line];
    const column = decoder.decode(this.#result.text.subarray(this.#starts[step.line], step.offset)).length;
    const body = row.lastChild;
    paintLine(body, text.slice(0, column), row.states);
    // A statement, and the return statement that gave a value, are marked
    // to their line's end; a call or an error at the cursor.
    const whole = step.kind === 'statement' || (step.kind === 'return' && column < text.length);
    const rest = element(whole ? 'mark' : 'span', whole ? step.kind : `cursor ${step.kind}`);
    paintLine(rest, whole ? text.slice(column) : '\u200b', false);
    body.append(rest);
    if (!whole) body.append(text.slice(column));
    const code = this.#el.code;
    const top = row.offsetTop - code.offsetTop;
    if (top < code.scrollTop || top + row.offsetHeight > code.scrollTop + code.clientHeight)
      code.scrollTop = Math.max(0, top - code.clientHeight / 3);
  }

  #renderState(step) {
    const el = this.#el;
    const levels = step.frames.map((f, i) => element('li', '', `level ${i}: ${f.name}`)).reverse();
    el.callStack.replaceChildren(...levels);
    el.globals.replaceChildren(variableTable(step.globals, (v) => `g:${v.name}`, step, 'none'));
    const frames = [];
    for (let f = step.frames.length - 1; f >= 0; --f) {
      const frame = element('div', 'frame');
      frame.append(element('h4', '', `${step.frames[f].name}, level ${f}`));
      frame.append(variableTable(step.frames[f].locals, (v, i) => `${f}:${v.name || `#${i}`}`, step, 'no variables'));
      if (step.kind === 'return' && f === step.returning) frame.append(element('p', 'returns', `returns ${step.value}`));
      frames.push(frame);
    }
    el.locals.replaceChildren(...frames);
    el.output.textContent = this.#outputOf(step.output);
    el.output.scrollTop = el.output.scrollHeight;
  }
}
