// The output pane: text appended as the worker streams it, kept to the last
// TAIL_CHARS characters so that a program printing without end cannot fill
// the page's memory; a note tells how much was written and dropped. The
// pane is redrawn at most once a frame.
export const TAIL_CHARS = 100000;

export class OutputPane {
  #pre;
  #note;
  #decoder = new TextDecoder();
  #text = '';
  #bytes = 0;
  #dropped = false;
  #drawing = false;

  constructor(pre, note) {
    this.#pre = pre;
    this.#note = note;
  }

  get bytes() {
    return this.#bytes;
  }

  reset() {
    this.#decoder = new TextDecoder();
    this.#text = '';
    this.#bytes = 0;
    this.#dropped = false;
    this.#draw();
  }

  append(bytes) {
    this.#bytes += bytes.length;
    // Only the end of a huge chunk can stay in the tail.
    const tailBytes = TAIL_CHARS * 4;
    if (bytes.length > tailBytes) {
      bytes = bytes.subarray(bytes.length - tailBytes);
      this.#dropped = true;
    }
    this.#text += this.#decoder.decode(bytes, { stream: true });
    if (this.#text.length > TAIL_CHARS) {
      this.#text = this.#text.slice(this.#text.length - TAIL_CHARS);
      this.#dropped = true;
    }
    if (!this.#drawing) {
      this.#drawing = true;
      requestAnimationFrame(() => this.#draw());
    }
  }

  #draw() {
    this.#drawing = false;
    const pre = this.#pre;
    const atEnd = pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 4;
    pre.textContent = this.#text;
    if (atEnd) pre.scrollTop = pre.scrollHeight;
    this.#note.hidden = !this.#dropped;
    if (this.#dropped)
      this.#note.textContent = `The output is long: ${this.#bytes.toLocaleString('en')} bytes written; ` +
        `only the last ${TAIL_CHARS.toLocaleString('en')} characters are shown.`;
  }
}
