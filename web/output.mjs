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

// The output's last bytes, kept for the step view: a step shows the output
// written before it, as far as it is still kept.
export class OutputKeep {
  #limit;
  #chunks = [];
  #start = 0; // offset of the first byte kept
  #size = 0;

  constructor(limit) {
    this.#limit = limit;
  }

  reset() {
    this.#chunks = [];
    this.#start = 0;
    this.#size = 0;
  }

  append(bytes) {
    this.#chunks.push(bytes.slice());
    this.#size += bytes.length;
    while (this.#size - this.#chunks[0].length >= this.#limit) {
      const dropped = this.#chunks.shift();
      this.#size -= dropped.length;
      this.#start += dropped.length;
    }
  }

  // The text written before `end` bytes, at most `shown` characters of it.
  textUpTo(end, shown = 20000) {
    if (end < this.#start) return '[the output of this step is no longer kept]';
    const from = Math.max(this.#start, end - shown * 4);
    const bytes = new Uint8Array(end - from);
    let at = this.#start;
    for (const chunk of this.#chunks) {
      const lo = Math.max(from, at);
      const hi = Math.min(end, at + chunk.length);
      if (lo < hi) bytes.set(chunk.subarray(lo - at, hi - at), lo - from);
      at += chunk.length;
      if (at >= end) break;
    }
    let text = new TextDecoder().decode(bytes);
    const sliced = text.length > shown;
    if (sliced) text = text.slice(text.length - shown);
    return from > 0 || sliced ? `[\u2026]${text}` : text;
  }
}
