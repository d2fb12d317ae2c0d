// The steps a learner reads, made from a traced run's events: what the
// interpreter reports, shaped to the program as it is written.
//   - a block's `{`, a comment and blank text are not steps; neither is
//     main's call, and main's dummy argument is not shown (SAME RULE for
//     the `{` as src/steps.h, which the trace and the debugger follow:
//     tests/steps holds a program and the steps both must show);
//   - a return stands on the `return` statement that gave the value (the
//     cursor has often moved on to a closing brace by then);
//   - every step knows the statement run just before it and what that
//     changed, and says in plain words where morvel surprises: a `return`
//     that did not leave its function, a run that went on past the end of a
//     function (an `else if` after a true `if`).
// Lines are the editor's: line feeds before the offset, counted from 0 here
// and shown from 1.
const LF = 0x0a;
const CR = 0x0d;

export function lineStarts(text) {
  const starts = [0];
  for (let i = 0; i < text.length; ++i) if (text[i] === LF) starts.push(i + 1);
  return starts;
}

// Index of the line holding byte offset (binary search over line starts).
export function lineOf(starts, offset) {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= offset) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

const decoder = new TextDecoder();

// The text from offset to its line's end, as a string.
export function restOfLine(text, offset) {
  let end = offset;
  while (end < text.length && text[end] !== LF && text[end] !== CR) ++end;
  return decoder.decode(text.subarray(offset, end));
}

function blank(text, offset) {
  let at = offset;
  while (at < text.length && (text[at] === 0x20 || text[at] === 0x09)) ++at;
  return at >= text.length || text[at] === CR || text[at] === LF;
}

const RETURN = /^return\b/i;
const isReturn = (s) => RETURN.test(s);
const FUNCTION_HEADER = /^(int|char)\s+([A-Za-z][^\s(]*)\s*\(/i;

// main's frame without the argument the interpreter passes it.
function visibleFrames(frames) {
  if (!frames.length || frames[0].name?.toLowerCase() !== 'main') return frames;
  const locals = frames[0].locals.filter((v) => v.name !== '');
  return locals.length === frames[0].locals.length ? frames : [{ ...frames[0], locals }, ...frames.slice(1)];
}

function changedVars(before, after, prefix, changed) {
  after.forEach((v, i) => {
    const old = before?.find((w, j) => (w.name || `#${j}`) === (v.name || `#${i}`));
    if (!old || old.value !== v.value) changed.add(`${prefix}:${v.name || `#${i}`}`);
  });
}

// The variables whose values differ from the step before ("g:name" or
// "frame:name" keys). Frames that did not change are shared objects.
function changesBetween(before, after) {
  const changed = new Set();
  if (!before) return changed;
  if (before.globals !== after.globals) changedVars(before.globals, after.globals, 'g', changed);
  after.frames.forEach((frame, i) => {
    const old = before.frames[i];
    if (old !== frame && old?.locals !== frame.locals) changedVars(old?.locals, frame.locals, String(i), changed);
  });
  return changed;
}

function surprise(step, steps, lastStatementAt) {
  if (step.kind !== 'statement') return null;
  const header = /^(int|char)\s/i.test(step.text) && FUNCTION_HEADER.exec(step.text);
  if (header) {
    let elseIf = null;
    for (let i = steps.length - 1; i >= 0 && i >= steps.length - 50; --i)
      if (steps[i].depth === step.depth && steps[i].kind === 'statement' && /^else\s+if\b/i.test(steps[i].text)) {
        elseIf = steps[i];
        break;
      }
    const why = elseIf
      ? `The \u2018else\u2019 of the \u2018else if\u2019 on line ${elseIf.line + 1} skipped to the end of the enclosing block, ` +
        'past the end of this function; write \u2018else { if ... }\u2019 instead.'
      : 'A skip ran on past the end of the function.';
    return `The run has left its function's body and reads the next function's header as a statement: ` +
      `it declares a local named \u2018${header[2]}\u2019. ${why}`;
  }
  const before = lastStatementAt.get(step.depth);
  if (before && isReturn(before.text))
    return `The \u2018return\u2019 on line ${before.line + 1} did not leave the function: in morvel a return inside a ` +
      'loop body (or after an unbraced if) keeps its value and the run goes on; the function ends at a return ' +
      'that is not inside a loop.';
  return null;
}

export function buildSteps(result) {
  const text = result.text ?? new Uint8Array(0);
  const starts = lineStarts(text);
  const steps = [];
  const texts = new Map(); // offset -> the statement's text: a loop meets the same ones again
  const statementText = (at) => {
    let found = texts.get(at);
    if (found === undefined) texts.set(at, (found = restOfLine(text, at).trim()));
    return found;
  };
  const lastStatementAt = new Map(); // depth -> the last statement step there
  for (const event of result.events ?? []) {
    if (event.kind === 'call' && event.depth === 1) continue;
    let at = event.offset;
    let stepText = '';
    if (event.kind === 'statement') {
      if (text[at] === 0x7b || blank(text, at)) continue;
      stepText = statementText(at);
    } else if (event.kind === 'return') {
      const last = lastStatementAt.get(event.depth);
      if (last && isReturn(last.text)) at = last.offset;
    }
    const step = {
      kind: event.kind, offset: at, line: lineOf(starts, at), depth: event.depth, level: Math.max(0, event.depth - 1),
      text: stepText, name: event.name, args: event.args, value: event.value, message: event.message,
      output: event.output, globals: event.globals, frames: visibleFrames(event.frames),
    };
    const previous = steps.at(-1);
    step.justRan = previous?.kind === 'statement' ? previous : null;
    step.changed = changesBetween(previous, step);
    step.note = surprise(step, steps, lastStatementAt);
    if (event.kind === 'statement') lastStatementAt.set(event.depth, step);
    if (event.kind === 'return') {
      lastStatementAt.delete(event.depth);
      step.returning = event.depth - 1; // the frame that returns, by index
    }
    steps.push(step);
  }
  return steps;
}

// The steps' one-line descriptions, counting lines from 1.
export function describe(step) {
  const line = `Line ${step.line + 1}`;
  switch (step.kind) {
    case 'statement': {
      const shown = step.text.length > 60 ? `${step.text.slice(0, 60)}...` : step.text;
      return `${line}: about to run ${shown}`;
    }
    case 'call':
      return `${line}: call ${step.name}(${step.args.join(', ')})`;
    case 'return':
      return `${line}: ${step.name} returns ${step.value}`;
    default:
      return `${line}: error: ${step.message}`;
  }
}
