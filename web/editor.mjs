// The program editor: a plain textarea (fast with a 1 MB paste, native
// keyboard and clipboard) with a line-number gutter and a mark on one line,
// both kept in step with the textarea's scrolling. Lines never wrap, so a
// line's place is its index times the line height.
export class Editor {
  #area;
  #gutter;
  #mark;
  #lineCount = 0;
  #marked = null;

  constructor(area, gutterLines, mark) {
    this.#area = area;
    this.#gutter = gutterLines;
    this.#mark = mark;
    area.addEventListener('input', () => this.#refresh());
    area.addEventListener('scroll', () => this.#place());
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
  }

  onInput(handler) {
    this.#area.addEventListener('input', handler);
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

  #metrics() {
    const style = getComputedStyle(this.#area);
    return { top: parseFloat(style.paddingTop), line: parseFloat(style.lineHeight) };
  }

  #refresh() {
    const count = this.#area.value.split('\n').length;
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
    this.#place();
  }

  #place() {
    const { top, line } = this.#metrics();
    this.#gutter.style.transform = `translateY(${-this.#area.scrollTop}px)`;
    if (this.#marked !== null)
      this.#mark.style.transform = `translateY(${top + this.#marked * line - this.#area.scrollTop}px)`;
  }
}
