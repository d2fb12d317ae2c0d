// The step view of a finished traced run: one step per recorded event (a
// block's `{` is not a step of its own), with the statement at the cursor
// highlighted in the run's text, the call level, the call stack, the
// globals, the locals by frame and the output written up to that step.
// Lines are the editor's: the count of line feeds before the offset, plus 1.
const LF = 0x0a;
const OPEN_BRACE = 0x7b;
const decoder = new TextDecoder();

function lineStarts(text) {
  const starts = [0];
  for (let i = 0; i < text.length; ++i) if (text[i] === LF) starts.push(i + 1);
  return starts;
}

// Index of the line holding byte offset (binary search over line starts).
function lineOf(starts, offset) {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= offset) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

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

function variableTable(vars, emptyText) {
  if (!vars.length) return element('p', 'empty', emptyText);
  const table = element('table', 'vars');
  for (const v of vars) {
    const row = table.insertRow();
    row.insertCell().textContent = v.name === '' ? '(argument)' : v.name;
    row.insertCell().textContent = valueText(v);
    row.cells[1].className = 'value';
  }
  return table;
}

export class StepView {
  #el;
  #steps = [];
  #result = null;
  #starts = [];
  #lines = [];
  #current = 0;
  #highlighted = null;

  constructor(elements) {
    this.#el = elements;
    elements.prev.addEventListener('click', () => this.go(this.#current - 1));
    elements.next.addEventListener('click', () => this.go(this.#current + 1));
    elements.slider.addEventListener('input', () => this.go(Number(elements.slider.value)));
  }

  get current() {
    return this.#current;
  }

  clear() {
    this.#el.section.hidden = true;
    this.#result = null;
  }

  show(result) {
    const text = result.text ?? new Uint8Array(0);
    this.#result = result;
    this.#steps = (result.events ?? []).filter((e) => !(e.kind === 'statement' && text[e.offset] === OPEN_BRACE));
    this.#starts = lineStarts(text);
    this.#renderCode();
    const el = this.#el;
    el.section.hidden = this.#steps.length === 0;
    el.slider.max = String(Math.max(0, this.#steps.length - 1));
    el.traceNote.hidden = !result.truncated;
    if (result.truncated)
      el.traceNote.textContent = `The recording was cut after ${result.events.length.toLocaleString('en')} ` +
        'events; the program ran on to its end unrecorded.';
    this.go(0);
  }

  go(index) {
    if (!this.#steps.length) return;
    this.#current = Math.max(0, Math.min(index, this.#steps.length - 1));
    const step = this.#steps[this.#current];
    const el = this.#el;
    el.slider.value = String(this.#current);
    el.prev.disabled = this.#current === 0;
    el.next.disabled = this.#current === this.#steps.length - 1;
    el.label.textContent = `step ${this.#current + 1} of ${this.#steps.length}, call level ${step.depth - 1}`;
    this.#highlight(step);
    el.event.textContent = this.#describe(step);
    this.#renderState(step);
  }

  #lineText(index) {
    const text = this.#result.text;
    const end = index + 1 < this.#starts.length ? this.#starts[index + 1] : text.length;
    return text.subarray(this.#starts[index], end);
  }

  #renderCode() {
    const code = this.#el.code;
    code.textContent = '';
    this.#lines = [];
    const fragment = document.createDocumentFragment();
    for (let i = 0; i < this.#starts.length; ++i) {
      const row = element('div', 'line');
      row.append(element('span', 'number', String(i + 1)), element('span', 'text', this.#decodeLine(i)));
      this.#lines.push(row);
      fragment.append(row);
    }
    code.append(fragment);
    this.#highlighted = null;
  }

  #decodeLine(index, from = 0, to = undefined) {
    let bytes = this.#lineText(index);
    let end = bytes.length;
    while (end > 0 && (bytes[end - 1] === LF || bytes[end - 1] === 0x0d)) --end;
    bytes = bytes.subarray(0, end);
    return decoder.decode(bytes.subarray(Math.min(from, end), to === undefined ? end : Math.min(to, end)));
  }

  // The statement from the cursor to its line's end, or the cursor's place
  // for a call, a return or an error.
  #highlight(step) {
    if (this.#highlighted !== null) {
      const old = this.#lines[this.#highlighted];
      old.classList.remove('current');
      old.lastChild.textContent = this.#decodeLine(this.#highlighted);
    }
    const index = lineOf(this.#starts, step.offset);
    const row = this.#lines[index];
    if (!row) return;
    const column = step.offset - this.#starts[index];
    const textSpan = row.lastChild;
    textSpan.textContent = '';
    textSpan.append(this.#decodeLine(index, 0, column));
    if (step.kind === 'statement') {
      textSpan.append(element('mark', 'statement', this.#decodeLine(index, column)));
    } else {
      textSpan.append(element('span', `cursor ${step.kind}`, '\u200b'), this.#decodeLine(index, column));
    }
    row.classList.add('current');
    this.#highlighted = index;
    const code = this.#el.code;
    const top = row.offsetTop - code.offsetTop;
    if (top < code.scrollTop || top + row.offsetHeight > code.scrollTop + code.clientHeight)
      code.scrollTop = Math.max(0, top - code.clientHeight / 3);
  }

  #describe(step) {
    const line = lineOf(this.#starts, step.offset) + 1;
    switch (step.kind) {
      case 'statement': {
        const column = step.offset - this.#starts[line - 1];
        let text = this.#decodeLine(line - 1, column).trim();
        if (text.length > 60) text = `${text.slice(0, 60)}...`;
        return `line ${line}: ${text}`;
      }
      case 'call':
        return `line ${line}: call ${step.name}(${step.args.join(', ')})`;
      case 'return':
        return `line ${line}: ${step.name} returned ${step.value}`;
      default:
        return `line ${line}: error: ${step.message}`;
    }
  }

  #renderState(step) {
    const el = this.#el;
    el.callStack.textContent = '';
    for (let f = step.frames.length - 1; f >= 0; --f) el.callStack.append(element('li', '', step.frames[f].name));
    el.globals.replaceChildren(variableTable(step.globals, 'none'));
    const frames = [];
    for (let f = step.frames.length - 1; f >= 0; --f) {
      const frame = element('div', 'frame');
      frame.append(element('h4', '', `${step.frames[f].name} (level ${f})`), variableTable(step.frames[f].locals, 'none'));
      frames.push(frame);
    }
    el.locals.replaceChildren(...frames);
    const stdout = this.#result.stdout;
    let shown = decoder.decode(stdout.subarray(0, Math.min(step.output, stdout.length)));
    if (step.output > stdout.length) shown += '\n[… output beyond the part kept for the step view]';
    el.output.textContent = shown;
  }
}
