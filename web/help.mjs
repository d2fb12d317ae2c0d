// The help panel: the language on one screen, and each of its surprises with
// a short example that opens in the editor (wrapped in a main of its own).
const LANGUAGE = [
  ['Types', 'int and char, both 32-bit signed integers starting at 0; declared in lists without initialisers (int a, b;), globals at the top, locals anywhere in a function. Names and keywords ignore case.'],
  ['Functions', 'int name(int a, char b) { ... return e; } Calls may nest and recurse; main takes no parameters. Extra arguments are ignored; f() passes one argument, 0.'],
  ['Statements', 'e; if (c) { } else { } while (c) { } do { } while (c); for (a; c; b) { } return e; end; (ends the program). Every body is braced.'],
  ['Expressions', '= (right to left), then one comparison (< <= > >= == !=), + -, * / %, a sign, ( ). Arithmetic wraps at 32 bits; \'A\' is 65.'],
  ['Built-ins', 'getche() reads a character (-1 at the end), getnum() reads a line\u2019s number, putch(e) writes a character, puts("text"); writes a line, print("text"); or print(e); writes text or a number and a space.'],
  ['Comments', '/* ... */ between statements; they do not nest.'],
];

// [title, two lines of program, what happens]
const SURPRISES = [
  ['return inside a loop does not leave it', 'int i;\nwhile (i < 3) { i = i + 1; return i; }',
    'The loop goes on testing its condition; the function ends at a return outside the loop.', true],
  ['else if after a true if skips the rest', 'if (1) { puts("one"); } else if (0) { puts("two"); }\nputs("not reached");',
    'The else skips to the end of the enclosing block. Write else { if ... }.'],
  ['an unbraced body skips to the block\u2019s end', 'if (0) print(1);\nputs("not reached");',
    'Bodies must be braced: skipping an unbraced one reads on to the end of the enclosing block.'],
  ['a bare block ends the outer one', '{ puts("inner"); }\nputs("not reached");',
    'The inner block\u2019s } ends the outer block.'],
  ['one comparison per level', 'print((1 < 2) < 3);\nprint(1 < 2 < 3);',
    'The second line is an error; parentheses make the first one work.'],
  ['a comment inside an expression changes it', 'int x;\nx = 5 /* note */ - 3; print(x);',
    'The comment acts as a comparison that drops - 3: this prints 5.'],
  ['no ++, +=, &&, ||, !, arrays or pointers', 'int x;\nx = x + 1; print(x);', 'Write x = x + 1; and nest ifs.'],
];

function program(lines, asFunction) {
  const body = lines.split('\n').map((l) => `  ${l}`).join('\n');
  if (asFunction)
    return `int first()\n{\n${body}\n  return 10 * i;\n}\n\nint main()\n{\n  print(first());\n  return 0;\n}\n`;
  return `int main()\n{\n${body}\n  return 0;\n}\n`;
}

// Fills the panel; open(source) loads a program into the editor.
export function fillHelp(panel, open) {
  const dl = document.createElement('dl');
  for (const [term, text] of LANGUAGE) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = text;
    dl.append(dt, dd);
  }
  const heading = document.createElement('h3');
  heading.textContent = 'Surprises';
  const list = document.createElement('ul');
  list.className = 'surprises';
  for (const [title, lines, what, asFunction] of SURPRISES) {
    const item = document.createElement('li');
    const name = document.createElement('strong');
    name.textContent = title;
    const code = document.createElement('pre');
    code.textContent = lines;
    const note = document.createElement('p');
    note.textContent = what;
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'open-example';
    button.textContent = 'Open in the editor';
    button.addEventListener('click', () => open(program(lines, asFunction)));
    item.append(name, code, note, button);
    list.append(item);
  }
  panel.append(dl, heading, list);
}
