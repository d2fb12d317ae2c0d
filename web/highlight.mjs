// Syntax colouring for the editor and the step view: keywords, built-ins,
// strings, character constants, comments and numbers, line by line. Only a
// comment crosses lines (strings end at the line's end, as morvel reads
// them), so each line needs only whether it starts inside a comment.
// The interpreter's words (src/get_token.cpp, src/stdlibf2.cpp), checked by
// tests/facts_test.cmake.
const KEYWORDS = new Set(['int', 'char', 'if', 'else', 'while', 'do', 'for', 'return', 'end']);
const BUILTINS = new Set(['getche', 'putch', 'puts', 'print', 'getnum']);

// For each line, whether it starts inside a comment.
export function commentStates(lines) {
  const states = new Array(lines.length);
  let inside = false;
  for (let i = 0; i < lines.length; ++i) {
    states[i] = inside;
    const line = lines[i];
    let at = 0;
    for (;;) {
      if (inside) {
        const close = line.indexOf('*/', at);
        if (close < 0) break;
        inside = false;
        at = close + 2;
      } else {
        const open = nextComment(line, at);
        if (open < 0) break;
        inside = true;
        at = open + 2;
      }
    }
  }
  return states;
}

// The next "/*" outside a string or character constant, or -1.
function nextComment(line, from) {
  for (let i = from; i < line.length; ++i) {
    const c = line[i];
    if (c === '"') {
      const close = line.indexOf('"', i + 1);
      if (close < 0) return -1;
      i = close;
    } else if (c === "'") {
      i += 2;
    } else if (c === '/' && line[i + 1] === '*') {
      return i;
    }
  }
  return -1;
}

// The line split into [class, text] pieces; class '' is plain text.
export function tokens(line, inComment) {
  const out = [];
  const push = (cls, s) => s && out.push([cls, s]);
  let i = 0;
  if (inComment) {
    const close = line.indexOf('*/');
    const end = close < 0 ? line.length : close + 2;
    push('comment', line.slice(0, end));
    i = end;
  }
  let plain = '';
  const flush = () => {
    push('', plain);
    plain = '';
  };
  while (i < line.length) {
    const c = line[i];
    const rest = line.slice(i);
    let m;
    if (c === '/' && line[i + 1] === '*') {
      const close = line.indexOf('*/', i + 2);
      const end = close < 0 ? line.length : close + 2;
      flush();
      push('comment', line.slice(i, end));
      i = end;
    } else if (c === '"') {
      const close = line.indexOf('"', i + 1);
      const end = close < 0 ? line.length : close + 1;
      flush();
      push('string', line.slice(i, end));
      i = end;
    } else if (c === "'" && i + 2 < line.length + 1) {
      flush();
      push('string', line.slice(i, i + 3));
      i += 3;
    } else if ((m = /^[A-Za-z][A-Za-z0-9_.]*/.exec(rest))) {
      const word = m[0].toLowerCase();
      const cls = KEYWORDS.has(word) ? 'keyword' : BUILTINS.has(word) ? 'builtin' : '';
      if (cls) {
        flush();
        push(cls, m[0]);
      } else {
        plain += m[0];
      }
      i += m[0].length;
    } else if ((m = /^[0-9]+/.exec(rest))) {
      flush();
      push('number', m[0]);
      i += m[0].length;
    } else {
      plain += c;
      ++i;
    }
  }
  flush();
  return out;
}

// Fills node with the coloured pieces of one line.
export function paintLine(node, line, inComment) {
  node.textContent = '';
  for (const [cls, text] of tokens(line, inComment)) {
    if (!cls) {
      node.append(text);
    } else {
      const span = document.createElement('span');
      span.className = `tok-${cls}`;
      span.textContent = text;
      node.append(span);
    }
  }
}
