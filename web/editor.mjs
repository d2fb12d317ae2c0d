// The program editor: a plain textarea (fast with a 1 MB paste, native
// keyboard, clipboard and undo) over a coloured copy of its visible lines,
// with a line-number gutter and a mark on one line, all kept in step with
// the textarea's scrolling. Lines never wrap, so a line's place is its index
// times the line height. Tab indents; Escape then Tab leaves the editor, as
// editors that keep Tab do.
import { commentStates, paintLine } from './highlight.mjs';

const INDENT = '  ';
const PAINT_MARGIN = 30; // lines painted above and below the visible ones

export class Editor {
  #area;
  #gutter;
  #mark;
  #paint;
  #lineCount = 0;
  #marked = null;
  #lines = [];
  #states = [];
  #tabLeaves = false;
  #painting = false;
  #painted = { first: 0, last: 0, stale: true };
  #changed = () => {};
  #findings = new Map(); // line index -> [{ from, to, severity }] in characters

  constructor(area, gutterLines, mark, paint) {
    this.#area = area;
    this.#gutter = gutterLines;
    this.#mark = mark;
    this.#paint = paint;
    area.addEventListener('input', () => this.#refresh());
    area.addEventListener('scroll', () => this.#place());
    area.addEventListener('keydown', (event) => this.#key(event));
    // A resize (the findings' list coming or going) keeps the marked line in view.
    new ResizeObserver(() => (this.#marked === null ? this.#place() : this.markLine(this.#marked))).observe(area);
    this.#refresh();
  }

  get text() {
    return this.#area.value;
  }

  set text(value) {
    this.#area.value = value;
    this.#area.scrollTop = 0;
    this.markLine(null);
    this.#refresh();
    this.#changed();
  }

  onInput(handler) {
    this.#area.addEventListener('input', handler);
  }

  // Called when the text changes, typed or set.
  onChange(handler) {
    this.#changed = handler;
  }

  focus() {
    this.#area.focus();
  }

  // Marks the line with this 0-based index (null: none) and scrolls to it.
  markLine(index) {
    this.#marked = index;
    this.#gutter.querySelector('.marked')?.classList.remove('marked');
    if (index === null) {
      this.#mark.hidden = true;
      return;
    }
    this.#gutter.children[index]?.classList.add('marked');
    this.#mark.hidden = false;
    const { top, line } = this.#metrics();
    const wanted = top + index * line;
    const area = this.#area;
    if (wanted < area.scrollTop || wanted + line > area.scrollTop + area.clientHeight)
      area.scrollTop = Math.max(0, wanted - area.clientHeight / 3);
    this.#place();
  }

  get markedLine() {
    return this.#marked;
  }

  // The learner's check's marks: a gutter mark with the messages on hover,
  // and an underline of each range. marks: [{ line, from, to, severity,
  // message }] with 0-based lines and character columns.
  setFindings(marks) {
    for (const old of this.#gutter.querySelectorAll('.finding')) {
      old.classList.remove('finding', 'error', 'warning', 'note');
      old.removeAttribute('title');
    }
    this.#findings = new Map();
    for (const mark of marks) {
      if (!this.#findings.has(mark.line)) this.#findings.set(mark.line, []);
      this.#findings.get(mark.line).push(mark);
      const number = this.#gutter.children[mark.line];
      if (!number) continue;
      number.classList.add('finding', number.classList.contains('error') ? 'error' : mark.severity);
      number.title = number.title ? `${number.title}\n${mark.message}` : mark.message;
    }
    this.#painted.stale = true;
    this.#paintVisible();
  }

  // Selects [from, to) (characters) and shows it.
  select(from, to) {
    this.#area.focus();
    this.#area.setSelectionRange(from, to);
  }

  // Replaces [from, to) (characters) so that undo takes it back.
  replaceRange(from, to, text) {
    this.#area.focus();
    this.#replace(from, to, text, from + text.length, from + text.length);
  }

  #key(event) {
    if (event.key === 'Escape') {
      this.#tabLeaves = true;
      return;
    }
    if (event.key !== 'Tab' || event.ctrlKey || event.altKey || event.metaKey || this.#tabLeaves) {
      if (event.key === 'Tab') this.#tabLeaves = false;
      else if (event.key !== 'Shift') this.#tabLeaves = false;
      return;
    }
    event.preventDefault();
    if (event.shiftKey) this.#outdent();
    else this.#indent();
  }

  // Two spaces at the caret, or before every line the selection touches.
  #indent() {
    const area = this.#area;
    const { selectionStart: from, selectionEnd: to, value } = area;
    if (!value.slice(from, to).includes('\n')) {
      this.#replace(from, to, INDENT, from + INDENT.length, from + INDENT.length);
      return;
    }
    const start = value.lastIndexOf('\n', from - 1) + 1;
    const block = value.slice(start, to).replace(/^/gm, INDENT);
    this.#replace(start, to, block, from + INDENT.length, start + block.length);
  }

  #outdent() {
    const area = this.#area;
    const { selectionStart: from, selectionEnd: to, value } = area;
    const start = value.lastIndexOf('\n', from - 1) + 1;
    const old = value.slice(start, to);
    const block = old.replace(/^ {1,2}/gm, '');
    const firstCut = old.length - old.replace(/^ {1,2}/, '').length;
    this.#replace(start, to, block, Math.max(start, from - firstCut), start + block.length);
  }

  // Replaces [from, to) so that the browser's undo takes it back.
  #replace(from, to, text, caretFrom, caretTo) {
    const area = this.#area;
    area.setSelectionRange(from, to);
    if (!document.execCommand('insertText', false, text)) {
      area.setRangeText(text, from, to, 'end');
      area.dispatchEvent(new Event('input'));
    }
    area.setSelectionRange(caretFrom, caretTo);
  }

  #metrics() {
    const style = getComputedStyle(this.#area);
    return { top: parseFloat(style.paddingTop), line: parseFloat(style.lineHeight) };
  }

  #refresh() {
    this.#lines = this.#area.value.split('\n');
    this.#painted.stale = true;
    this.#states = commentStates(this.#lines);
    const count = this.#lines.length;
    if (count !== this.#lineCount) {
      const numbers = document.createDocumentFragment();
      for (let n = this.#gutter.children.length; n < count; ++n) {
        const div = document.createElement('div');
        div.textContent = String(n + 1);
        numbers.append(div);
      }
      this.#gutter.append(numbers);
      while (this.#gutter.children.length > count) this.#gutter.lastChild.remove();
      this.#lineCount = count;
      if (this.#marked !== null && this.#marked >= count) this.markLine(null);
    }
    // Painted at once: the textarea's own text is transparent.
    this.#paintVisible();
  }

  #place() {
    const { top, line } = this.#metrics();
    const area = this.#area;
    this.#gutter.style.transform = `translateY(${-area.scrollTop}px)`;
    if (this.#marked !== null)
      this.#mark.style.transform = `translateY(${top + this.#marked * line - area.scrollTop}px)`;
    this.#paint.style.transform =
      `translate(${-area.scrollLeft}px, ${top + this.#painted.first * line - area.scrollTop}px)`;
    const { first, last } = this.#visible(line);
    const painted = this.#painted;
    if ((painted.stale || first < painted.first || last > painted.last) && !this.#painting) {
      this.#painting = true;
      requestAnimationFrame(() => this.#paintVisible());
    }
  }

  #visible(line) {
    const area = this.#area;
    const first = Math.floor(area.scrollTop / line);
    return { first, last: Math.min(this.#lines.length, first + Math.ceil(area.clientHeight / line) + 1) };
  }

  // Colours the lines in view (and a margin), not the whole text.
  #paintVisible() {
    this.#painting = false;
    const { line } = this.#metrics();
    const visible = this.#visible(line);
    const first = Math.max(0, visible.first - PAINT_MARGIN);
    const last = Math.min(this.#lines.length, visible.last + PAINT_MARGIN);
    const rows = document.createDocumentFragment();
    for (let i = first; i < last; ++i) {
      const row = document.createElement('div');
      const text = this.#lines[i];
      // A line too long to colour at typing speed is shown plain.
      if (text.length > 2000) row.textContent = text;
      else paintLine(row, text, this.#states[i]);
      for (const mark of this.#findings.get(i) ?? []) {
        const line = document.createElement('span');
        line.className = `underline ${mark.severity}`;
        line.style.left = `${mark.from}ch`;
        line.style.width = `${Math.max(1, mark.to - mark.from)}ch`;
        row.append(line);
      }
      rows.append(row);
    }
    this.#paint.replaceChildren(rows);
    this.#painted = { first, last, stale: false };
    this.#place();
  }
}
