// The playground in headless Chromium, served by the README's python3
// command: loads without console errors, runs the examples, marks an
// error's line, stops an endless program and runs the next one, steps
// through a traced run, reproduces a program from its URL, and survives
// hostile input with a clear message. Saves screenshots (1280x800, 400 px
// wide) to MORVEL_SCREENSHOTS; step-view.png is the README's picture.
//
// Environment: MORVEL_WEB_DIR (the built site), MORVEL_EXAMPLES,
// MORVEL_OWN_STACK_NEST_LIMIT, MORVEL_SCREENSHOTS; MORVEL_CHROMIUM (optional).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync, mkdirSync, mkdtempSync, cpSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serve, launch } from './browser-harness.mjs';

const webDir = process.env.MORVEL_WEB_DIR;
const examplesDir = process.env.MORVEL_EXAMPLES;
const shots = process.env.MORVEL_SCREENSHOTS;
// The page runs on a stack of its own (runAsync), with its deeper limit.
const nestLimit = Number(process.env.MORVEL_OWN_STACK_NEST_LIMIT);
assert.ok(webDir && examplesDir && shots && nestLimit, 'run this test through ctest (the environment is missing)');
mkdirSync(shots, { recursive: true });

const WAIT = { timeout: 60000 };
let server;
let browser;

before(async () => {
  server = await serve(webDir);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A fresh page with everything that would show as a problem in the console.
async function open(t, { url = server.url, width = 1280, height = 800 } = {}) {
  const page = await browser.newPage({ viewport: { width, height } });
  const problems = [];
  page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('response', (r) => r.status() >= 400 && problems.push(`HTTP ${r.status()}: ${r.url()}`));
  t.after(async () => {
    await page.close();
    assert.deepEqual(problems, [], 'the page reported problems');
  });
  await page.goto(url);
  // Attached, not visible: an embedded page hides its toolbar.
  await page.waitForSelector('#run:not([disabled])', { ...WAIT, state: 'attached' });
  return page;
}

async function setProgram(page, source, input = '') {
  await page.fill('#editor', source);
  await page.fill('#stdin', input);
}

async function runAndWait(page, how = 'click') {
  if (how === 'keys') {
    await page.focus('#editor');
    await page.keyboard.press('Control+Enter');
  } else {
    await page.click('#run');
  }
  await page.waitForFunction(() => /^exit status/.test(document.getElementById('exit-status').textContent), null, WAIT);
}

const textOf = (page, selector) => page.$eval(selector, (el) => el.textContent);
const output = (page) => textOf(page, '#output');

test('the page loads without console errors, with labelled, keyboard-reachable controls', async (t) => {
  const page = await open(t);
  assert.match(await textOf(page, '#state'), /^Ready \(morvel \d+\.\d+\.\d+\)/);
  const unlabelled = await page.$$eval('button, input, select, textarea', (controls) =>
    controls
      .filter((c) => !(c.labels?.length || c.getAttribute('aria-label') || c.textContent.trim()))
      .map((c) => c.id));
  assert.deepEqual(unlabelled, []);
  const reached = new Set();
  for (let i = 0; i < 14; ++i) {
    // Tab indents in the editor: Escape first leaves it.
    if ((await page.evaluate(() => document.activeElement?.id)) === 'editor') await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => document.activeElement?.id));
  }
  for (const id of ['example', 'run', 'share', 'help-button', 'editor', 'stdin']) assert.ok(reached.has(id), `Tab never reaches #${id}`);
});

test('every example gives the output of its .out file', async (t) => {
  const page = await open(t);
  const names = readdirSync(examplesDir).filter((f) => f.endsWith('.c')).map((f) => f.slice(0, -2));
  assert.ok(names.length >= 5);
  for (const [i, name] of names.entries()) {
    await page.selectOption('#example', name);
    await runAndWait(page, i === 0 ? 'keys' : 'click');
    const expected = readFileSync(join(examplesDir, `${name}.out`), 'latin1');
    assert.equal(await output(page), expected, name);
    assert.equal(await textOf(page, '#exit-status'), 'exit status 0', name);
    // The whole run is in the step view (collatz's 400,000 events are past its 200,000).
    if (name !== 'collatz') assert.equal(await page.locator('#trace-note').isHidden(), true, `${name} was cut`);
    if (existsSync(join(examplesDir, `${name}.in`)))
      assert.equal(await page.inputValue('#stdin'), readFileSync(join(examplesDir, `${name}.in`), 'utf8'));
  }
});

test('an error report marks its line in the editor', async (t) => {
  const page = await open(t);
  const cases = [
    ['int main()\n{\n  int x;\n  x = y + 1;\n  return 0;\n}\n', 4, /not a variable/],
    ['int main()\n{\n  print(7 % 0);\n}\n', 3, /division by zero/],
    [`${'/* padding */\n'.repeat(40)}int main()\n{\n  int x = 5;\n}\n`, 43, /semicolon expected/],
  ];
  for (const [source, line, message] of cases) {
    await setProgram(page, source);
    await runAndWait(page);
    assert.equal(await textOf(page, '#exit-status'), 'exit status 1');
    assert.match(await output(page), message);
    // One numbering: editor lines from 1; morvel's own report quoted as the command prints it.
    const report = await textOf(page, '#error-report');
    assert.match(report, new RegExp(`^Line ${line}: `));
    assert.match(report, new RegExp(`in line ${line - 1}\u201d\\. It counts lines from 0, so its line ${line - 1} is line ${line} here`));
    assert.match(await output(page), new RegExp(`in line ${line - 1}\\r?\\n`));
    assert.match(await textOf(page, '#step-event'), new RegExp(`^Line ${line}: error: `), 'the step view opens at the error');
    assert.equal(await textOf(page, '#gutter-lines .marked'), String(line));
    // The mark is drawn over that line, also when the editor had to scroll to it.
    const mark = await page.locator('#error-mark').boundingBox();
    const number = await page.locator('#gutter-lines .marked').boundingBox();
    assert.ok(Math.abs(mark.y - number.y) < 2, `the mark is at y ${mark.y}, its line at ${number.y}`);
    const editor = await page.locator('#editor').boundingBox();
    assert.ok(mark.y >= editor.y && mark.y + mark.height <= editor.y + editor.height, 'the marked line is off screen');
  }
  await page.type('#editor', ' ');
  assert.equal(await page.locator('#error-mark').isHidden(), true, 'editing keeps a stale mark');
});

test('Stop ends an endless program, and the page runs the next one', async (t) => {
  const page = await open(t);
  const endless = [
    ['printing', 'int main()\n{\n  int i;\n  while (1) {\n    print(i);\n    i = i + 1;\n  }\n}\n'],
    ['silent', 'int main()\n{\n  while (1) {\n  }\n}\n'],
  ];
  for (const [what, source] of endless) {
    await setProgram(page, source);
    await page.click('#run');
    await page.waitForFunction(() => document.body.classList.contains('running'), null, WAIT);
    if (what === 'printing') {
      // Output appears while the program runs, and only its tail is kept.
      await page.waitForFunction(() => !document.getElementById('output-note').hidden, null, WAIT);
      assert.match(await textOf(page, '#output-note'), /only the last 100,000 characters are shown/);
      assert.ok((await output(page)).length <= 100000);
    }
    // The page answers while the worker is busy.
    await page.fill('#stdin', 'still responsive');
    assert.equal(await page.inputValue('#stdin'), 'still responsive');
    await page.click('#stop');
    await page.waitForFunction(() => !document.body.classList.contains('running'), null, WAIT);
    assert.match(await textOf(page, '#state'), /^Stopped/, what);
    assert.equal(await textOf(page, '#exit-status'), '(stopped)');
    await setProgram(page, 'int main()\n{\n  puts("next");\n  return 0;\n}\n');
    await runAndWait(page);
    assert.equal(await output(page), 'next\n', `after stopping the ${what} program`);
  }
});

const STEP_PROGRAM = 'int g;\nint sq(int n)\n{\n  return n * n;\n}\nint main()\n{\n  int a;\n  a = sq(3);\n' +
  '  g = a + 1;\n  print(g);\n  return 0;\n}\n';

async function stepState(page) {
  return page.evaluate(() => {
    const value = (container, name) => {
      for (const row of document.querySelectorAll(`${container} tr`))
        if (row.cells[0].textContent === name) return row.cells[1].textContent;
      return null;
    };
    return {
      label: document.getElementById('step-label').textContent,
      line: document.querySelector('#step-code .current .number')?.textContent,
      ran: document.querySelector('#step-code .ran .number')?.textContent ?? null,
      marked: document.querySelector('#step-code mark.statement')?.textContent ?? null,
      event: document.getElementById('step-event').textContent,
      stack: [...document.querySelectorAll('#call-stack li')].map((li) => li.textContent),
      g: value('#globals', 'g'),
      a: value('#locals .frame:last-child', 'a'),
      n: value('#locals .frame:first-child', 'n'),
      returns: document.querySelector('#locals .returns')?.textContent ?? null,
      changed: [...document.querySelectorAll('#steps tr.changed')].map((r) => r.cells[0].textContent),
      output: document.getElementById('step-output').textContent,
    };
  });
}

test('the step view walks a traced run: the statement, the call level, the variables', async (t) => {
  const page = await open(t);
  await setProgram(page, STEP_PROGRAM);
  await runAndWait(page);
  assert.equal(await output(page), '10 ');
  assert.equal(await page.locator('#trace-note').isHidden(), true);
  // main's call is no step, and its dummy argument is not shown.
  const first = await stepState(page);
  assert.equal(first.label, 'Step 1 of 9, call level 0 (in main)');
  assert.equal(first.event, 'Line 8: about to run int a;');
  assert.equal(await page.locator('#locals td', { hasText: '(argument)' }).count(), 0);
  assert.match(await textOf(page, '.legend'), /values are those before \u25b6 runs/);
  for (let i = 0; i < 3; ++i) await page.click('#next');
  assert.deepEqual(await stepState(page), {
    label: 'Step 4 of 9, call level 1 (in sq)', line: '4', ran: null, marked: 'return n * n;',
    event: 'Line 4: about to run return n * n;', stack: ['level 1: sq', 'level 0: main'], g: '0', a: '0', n: '3',
    returns: null, changed: [], output: '',
  });
  // The return stands on the return line, its value in the returning frame.
  await page.click('#next');
  const returned = await stepState(page);
  assert.deepEqual([returned.event, returned.line, returned.returns, returned.stack.length],
    ['Line 4: sq returns 9', '4', 'returns 9', 2]);
  await page.locator('#steps').screenshot({ path: join(shots, 'step-view.png') });
  // The slider is driven by the keyboard too.
  await page.focus('#slider');
  for (let i = 0; i < 2; ++i) await page.keyboard.press('ArrowRight');
  assert.deepEqual(await stepState(page), {
    label: 'Step 7 of 9, call level 0 (in main)', line: '11', ran: '10', marked: 'print(g);',
    event: 'Line 11: about to run print(g);', stack: ['level 0: main'], g: '10', a: '9', n: null,
    returns: null, changed: ['g'], output: '',
  });
  await page.click('#next');
  const afterPrint = await stepState(page);
  assert.deepEqual([afterPrint.line, afterPrint.marked, afterPrint.output], ['12', 'return 0;', '10 ']);
  for (let i = 0; i < 3; ++i) await page.click('#prev');
  const beforeAssign = await stepState(page);
  assert.deepEqual([beforeAssign.event, beforeAssign.g, beforeAssign.a], ['Line 4: sq returns 9', '0', '0']);
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: join(shots, 'page-1280x800.png') });
});

test('keys, run to line and breakpoints move through the steps, forwards and backwards', async (t) => {
  const page = await open(t);
  const loop = 'int main()\n{\n  int i;\n  /* three passes */\n  while (i < 3) {\n    i = i + 1;\n    print(i);\n  }\n  return 0;\n}\n';
  await setProgram(page, loop);
  await runAndWait(page);
  const label = async () => (await textOf(page, '#step-label')).replace(/,.*/, '');
  const total = Number(/of (\d+)/.exec(await textOf(page, '#step-label'))[1]);
  // The comment is no step: every step has text.
  const events = [];
  for (let i = 0; i < total; ++i) {
    events.push(await textOf(page, '#step-event'));
    if (i < total - 1) await page.click('#next');
  }
  assert.ok(events.every((e) => !/about to run $/.test(e) && !/\/\*/.test(e)), events.join('\n'));
  await page.focus('#step-code');
  await page.keyboard.press('Home');
  assert.equal(await label(), 'Step 1 of ' + total);
  await page.keyboard.press('j');
  await page.keyboard.press('ArrowRight');
  assert.equal(await label(), 'Step 3 of ' + total);
  await page.keyboard.press('k');
  assert.equal(await label(), 'Step 2 of ' + total);
  await page.keyboard.press('End');
  assert.equal(await label(), `Step ${total} of ${total}`);
  // A click on line 7's number runs to it (from the start: nothing is after the end).
  await page.click('#first');
  await page.click('#step-code .line[data-line="6"] .number');
  assert.equal((await stepState(page)).line, '7');
  await page.click('#step-code .line[data-line="6"] .number');
  assert.equal((await stepState(page)).ran, '6');
  // A breakpoint on line 7: each pass stops there, and back again.
  await page.click('#step-code .line[data-line="6"] .bp');
  await page.click('#first');
  const passes = [];
  for (let i = 0; i < 4; ++i) {
    await page.click('#next-break');
    passes.push((await stepState(page)).output);
  }
  assert.deepEqual(passes, ['', '1 ', '1 2 ', '1 2 ']); // the last press finds no fourth pass
  await page.click('#prev-break');
  assert.equal((await stepState(page)).output, '1 ');
});

test('Stop (or Escape) keeps the steps recorded, and the step view opens at the last', async (t) => {
  const page = await open(t);
  // An endless program: the return inside the loop never leaves it.
  const endless = 'int first()\n{\n  int i;\n  while (i < 3) {\n    i = i + 1;\n    return i;\n  }\n  return 10 * i;\n}\n' +
    'int main()\n{\n  int n;\n  while (1) {\n    n = n + first();\n  }\n}\n';
  await setProgram(page, endless);
  await page.click('#run');
  await page.waitForFunction(() => document.body.classList.contains('running'), null, WAIT);
  await page.waitForTimeout(1500);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.body.classList.contains('running'), null, WAIT);
  assert.match(await textOf(page, '#state'), /^Stopped\. The program was ended; the step view shows the last [\d,]+ steps recorded/);
  assert.match(await textOf(page, '#trace-note'), /^The run was stopped: these are the steps recorded before Stop\. [\d,]+ earlier events were not kept/);
  const last = await stepState(page);
  assert.match(last.label, /^Step ([\d]+) of \1, call level [01]/);
  // Somewhere in the last steps the return that did not leave the loop is explained.
  let note = '';
  for (let i = 0; i < 12 && !note; ++i) {
    await page.click('#prev');
    if (await page.locator('#step-note').isVisible()) note = await textOf(page, '#step-note');
  }
  assert.match(note, /^The \u2018return\u2019 on line 6 did not leave the function/);
  await page.screenshot({ path: join(shots, 'stopped.png') });
});

test('a skip that runs on past a function (else if) is explained where it happens', async (t) => {
  const page = await open(t);
  const program = 'int main()\n{\n  int a;\n  a = 1;\n  if (a == 1) { puts("one"); } else if (a == 2) { puts("two"); }\n' +
    '  puts("not reached");\n}\nint later()\n{\n  return 2;\n}\n';
  await setProgram(page, program);
  await runAndWait(page);
  await page.click('#first');
  let note = '';
  for (let i = 0; i < 10 && !note; ++i) {
    if (await page.locator('#step-note').isVisible()) note = await textOf(page, '#step-note');
    else await page.click('#next');
  }
  assert.match(note, /declares a local named \u2018later\u2019\. The \u2018else\u2019 of the \u2018else if\u2019 on line 5 skipped/);
  assert.equal((await stepState(page)).line, '8');
});

test('the URL reproduces the program, its input and its run', async (t) => {
  const page = await open(t);
  const source = 'int main()\n{\n  int n;\n  n = getnum();\n  print(n * 2);\n  puts("\u00e9t\u00e9");\n  return 0;\n}\n';
  await setProgram(page, source, '21\n');
  await runAndWait(page);
  assert.equal(await output(page), '42 \u00e9t\u00e9\n');
  const link = page.url();
  assert.match(link, /#p=[A-Za-z0-9_-]+$/);
  const again = await open(t, { url: link });
  await again.waitForFunction(() => /^exit status/.test(document.getElementById('exit-status').textContent), null, WAIT);
  assert.equal(await again.inputValue('#editor'), source);
  assert.equal(await again.inputValue('#stdin'), '21\n');
  assert.equal(await output(again), '42 \u00e9t\u00e9\n');
});

test('hostile input gets a clear message, and the page goes on working', async (t) => {
  const page = await open(t);
  const parens = (n) => `int main()\n{\n  print(${'('.repeat(n)}1${')'.repeat(n)});\n}\n`;
  const nestedCalls = (n) => `int g(int a)\n{\n  return a;\n}\nint main()\n{\n  print(${'g('.repeat(n)}1${')'.repeat(n)});\n}\n`;
  const deepRecursion = `int f(int n)\n{\n  if (n > 0) {\n    return ${'('.repeat(20)}f(n - 1)${')'.repeat(20)} + 1;\n  }\n` +
    '  return 0;\n}\nint main()\n{\n  print(f(98));\n}\n';
  let binary = '';
  for (let i = 0; i < 3000; ++i) binary += String.fromCharCode(1 + ((i * 7919) % 254));
  // Text that does not compress away, so that its link is too long.
  let noise = '';
  for (let x = 1; noise.length < 1 << 20; ) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    noise += 'abcdefghijklmnopqrstuvwxyz0123456789 '[(x >>> 0) % 37];
  }
  const cases = [
    ['ten million events', 'int main()\n{\n  int i;\n  while (i < 3333333) {\n    i = i + 1;\n  }\n  print(i);\n}\n',
      { output: /^3333333 $/, status: 0, note: ['#trace-note', /^[\d,]+ earlier events were not kept; the recording holds the last 200,000\.$/] }],
    ['a 1 MB paste', `int main()\n{\n  puts("big");\n}\n/*${noise}*/\n`,
      { output: /^big\n$/, status: 0, note: ['#source-note', /loads only the first 9,999/],
        link: /too long to be kept/ }],
    ['a zero byte', 'int main()\n{\n  puts("before");\n\0  puts("after");\n}\n',
      { output: /^before\n$/, status: 0, note: ['#source-note', /zero byte in line 4/] }],
    ['binary bytes', binary, { output: /./, status: 1 }],
    ['nesting past the limit', parens(9000), { output: /nesting too deep/, status: 1 }],
    ['nested calls past the limit', nestedCalls(nestLimit + 50), { output: /nesting too deep/, status: 1 }],
    ['recursion to the limit', deepRecursion, { output: /nesting too deep/, status: 1 }],
    ['putch inside putch, as deep as a file holds', `int main()\n{\n  ${'putch '.repeat(1600)}65;\n}\n`, { output: /^A{1600}$/, status: 0 }],
    ['parentheses to the limit', parens(nestLimit - 5), { output: /^1 $/, status: 0 }],
    ['calls to the limit', nestedCalls(nestLimit - 5), { output: /^1 $/, status: 0 }],
  ];
  for (const [what, source, expect] of cases) {
    await setProgram(page, source);
    await runAndWait(page);
    assert.equal(await textOf(page, '#exit-status'), `exit status ${expect.status}`, what);
    assert.match(await textOf(page, '#state'), /^Finished/, what);
    assert.match(await output(page), expect.output, what);
    if (expect.note) assert.match(await textOf(page, expect.note[0]), expect.note[1], what);
    if (expect.link) {
      await page.waitForFunction(() => !document.getElementById('link-note').hidden, null, WAIT);
      assert.match(await textOf(page, '#link-note'), expect.link, what);
    }
  }
  await setProgram(page, 'int main()\n{\n  puts("fine");\n}\n');
  await runAndWait(page);
  assert.equal(await output(page), 'fine\n');
});

test('on a 400-pixel-wide screen nothing is cut off at the side', async (t) => {
  const page = await open(t, { width: 400, height: 800 });
  await setProgram(page, STEP_PROGRAM);
  await runAndWait(page);
  await page.click('#next');
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 400), 'the page scrolls sideways');
  for (const id of ['run', 'stop', 'example', 'editor', 'stdin', 'prev', 'next', 'slider']) {
    const box = await page.locator(`#${id}`).boundingBox();
    assert.ok(box && box.x >= 0 && box.x + box.width <= 400, `#${id} is outside the screen`);
  }
  await page.screenshot({ path: join(shots, 'page-400.png'), fullPage: true });
  // The step view at sq's return, as a phone shows it: the README's picture.
  for (let i = 0; i < 3; ++i) await page.click('#next');
  const returned = await stepState(page);
  assert.deepEqual([returned.event, returned.returns], ['Line 4: sq returns 9', 'returns 9']);
  const steps = await page.locator('#steps').boundingBox();
  assert.ok(steps.x >= 0 && steps.x + steps.width <= 400, 'the step view is outside the screen');
  await page.locator('#steps').screenshot({ path: join(shots, 'step-view-400.png') });
});

// Whether the element's box lies inside the window.
async function inView(page, selector, height) {
  const box = await page.locator(selector).boundingBox();
  return box && box.y >= 0 && box.y + Math.min(box.height, 60) <= height;
}

test('at 1280x800 the editor, the output and the step view show together; the header keeps its height', async (t) => {
  const page = await open(t);
  const header = async () => (await page.locator('header').boundingBox()).height;
  const before = await header();
  await page.selectOption('#example', 'factorial');
  await runAndWait(page);
  for (const selector of ['#editor', '#output', '#step-code', '#locals', '#next'])
    assert.ok(await inView(page, selector, 800), `${selector} is not in the window`);
  const [code, out] = [await page.locator('#step-code').boundingBox(), await page.locator('#output').boundingBox()];
  assert.ok(code.y + code.height <= 800 && out.y + out.height <= 800, 'the page scrolls');
  assert.equal(await page.evaluate(() => document.documentElement.scrollHeight <= innerHeight), true, 'the page is taller than the window');
  await page.evaluate(() => {
    const state = document.getElementById('state');
    state.textContent = 'A very long status message that goes on and on, '.repeat(6);
  });
  assert.equal(await header(), before, 'the header changed height with its status');
});

test('on a 400-pixel-wide screen Run scrolls to the output, and the header keeps its height', async (t) => {
  const page = await open(t, { width: 400, height: 640 });
  const header = (await page.locator('header').boundingBox()).height;
  await page.selectOption('#example', 'primes');
  await runAndWait(page);
  await page.waitForFunction(() => window.scrollY > 0, null, WAIT);
  assert.ok(await inView(page, '#output', 640), 'the output is not in view after Run');
  assert.equal((await page.locator('header').boundingBox()).height, header);
});

test('Share copies a link with the program, its input and the step; the link opens there', async (t) => {
  const page = await open(t);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await setProgram(page, STEP_PROGRAM, '7\n');
  await runAndWait(page);
  for (let i = 0; i < 4; ++i) await page.click('#next');
  await page.click('#share');
  await page.waitForFunction(() => /copied|selected/.test(document.getElementById('state').textContent), null, WAIT);
  const link = await page.inputValue('#share-link');
  assert.match(link, /#p=[A-Za-z0-9_-]+&s=5$/);
  assert.equal(page.url(), link, 'the address holds the step');
  // Moving on keeps the shown link up to date.
  await page.click('#next');
  assert.match(await page.inputValue('#share-link'), /&s=6$/);
  const again = await open(t, { url: link });
  await again.waitForFunction(() => /^exit status/.test(document.getElementById('exit-status').textContent), null, WAIT);
  assert.equal(await again.inputValue('#stdin'), '7\n');
  assert.deepEqual([(await stepState(again)).label, (await stepState(again)).returns], ['Step 5 of 9, call level 1 (in sq)', 'returns 9']);
});

test('#embed shows the step view and the output alone, for a 450-pixel iframe', async (t) => {
  const page = await open(t);
  await setProgram(page, STEP_PROGRAM);
  await runAndWait(page);
  const hash = new URL(page.url()).hash.slice(1);
  const embed = await open(t, { url: `${server.url}#embed&${hash}&s=5`, width: 640, height: 450 });
  await embed.waitForFunction(() => /^exit status/.test(document.getElementById('exit-status').textContent), null, WAIT);
  assert.equal(await embed.locator('#editor').isVisible(), false);
  assert.equal(await embed.locator('#run').isVisible(), false);
  for (const selector of ['#step-code', '#prev', '#next', '#locals', '#output', '#open-full'])
    assert.ok(await inView(embed, selector, 450), `${selector} is not in the frame`);
  assert.equal(await embed.evaluate(() => document.documentElement.scrollHeight <= innerHeight), true, 'the frame scrolls');
  assert.equal((await stepState(embed)).returns, 'returns 9');
  const full = await embed.getAttribute('#open-full', 'href');
  assert.match(full, /^\.\/#p=[A-Za-z0-9_-]+$/);
  await embed.screenshot({ path: join(shots, 'embed-view.png') });
  // A frame as narrow as a phone: the code, Prev, Next and the link in view, nothing off the side.
  const narrow = await open(t, { url: `${server.url}#embed&${hash}&s=5`, width: 400, height: 450 });
  await narrow.waitForFunction(() => /^exit status/.test(document.getElementById('exit-status').textContent), null, WAIT);
  for (const selector of ['#step-code', '#prev', '#next', '#open-full']) {
    assert.ok(await inView(narrow, selector, 450), `${selector} is not in the 400-pixel frame`);
    const box = await narrow.locator(selector).boundingBox();
    assert.ok(box.x >= 0 && box.x + box.width <= 400, `${selector} is outside the 400-pixel frame`);
  }
  assert.equal(await narrow.evaluate(() => document.documentElement.scrollWidth <= 400), true, 'the frame scrolls sideways');
  assert.equal((await stepState(narrow)).returns, 'returns 9');
  await narrow.screenshot({ path: join(shots, 'embed-view-400.png') });
});

test('the editor: Tab indents, Escape then Tab leaves, and the program is coloured', async (t) => {
  const page = await open(t);
  await setProgram(page, 'int main()\n{\n/* note */ print("hi"); print(42);\n}\n');
  await page.focus('#editor');
  await page.evaluate(() => document.getElementById('editor').setSelectionRange(13, 13));
  await page.keyboard.press('Tab');
  assert.equal(await page.inputValue('#editor'), 'int main()\n{\n  /* note */ print("hi"); print(42);\n}\n');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'editor');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.inputValue('#editor'), 'int main()\n{\n/* note */ print("hi"); print(42);\n}\n');
  await page.keyboard.press('Escape');
  await page.keyboard.press('Tab');
  assert.notEqual(await page.evaluate(() => document.activeElement.id), 'editor');
  const colours = await page.$$eval('#paint span', (spans) => spans.map((s) => `${s.className}:${s.textContent}`));
  for (const piece of ['tok-keyword:int', 'tok-comment:/* note */', 'tok-builtin:print', 'tok-string:"hi"', 'tok-number:42'])
    assert.ok(colours.includes(piece), `${piece} is not coloured (${colours})`);
  // The coloured copy lies exactly under the textarea's own (transparent) text.
  await page.locator('#editor').evaluate((area) => { area.value = `${'int x;\n'.repeat(300)}`; area.dispatchEvent(new Event('input')); area.scrollTop = 2000; area.dispatchEvent(new Event('scroll')); });
  await page.waitForTimeout(100);
  const line = await page.evaluate(() => {
    const rows = [...document.querySelectorAll('#paint > div')];
    const top = document.getElementById('editor').getBoundingClientRect().top;
    return rows.findIndex((r) => r.getBoundingClientRect().top >= top + 6 - 1);
  });
  assert.ok(line >= 0);
});

test('Help shows the language and its surprises; an example opens in the editor and runs', async (t) => {
  const page = await open(t);
  await page.click('#help-button');
  assert.equal(await page.locator('#help').isVisible(), true);
  assert.match(await textOf(page, '#help'), /getnum\(\).*Surprises.*return inside a loop does not leave it/s);
  await page.click('#help .open-example >> nth=0');
  assert.equal(await page.locator('#help').isHidden(), true);
  assert.match(await page.inputValue('#editor'), /return i;/);
  await runAndWait(page);
  assert.equal(await output(page), '30 ');
});

test('the learner\u2019s check marks findings as you type; a replacement is one click; a failed run names the cause', async (t) => {
  const page = await open(t);
  const program = 'int main()\n{\n  int a;\n  a = 1;\n  a += 2;\n  print(a);\n}\n';
  await setProgram(page, program);
  await page.waitForFunction(() => !document.getElementById('findings').hidden, null, WAIT);
  assert.match(await textOf(page, '#findings li'), /^Line 5morvel has no \+=.*\(morvel reports \u201csyntax error\u201d\)Write a = a \+ 2$/);
  assert.equal(await textOf(page, '#gutter-lines .finding'), '5');
  assert.match(await page.getAttribute('#gutter-lines .finding', 'title'), /no \+=/);
  const mark = await page.locator('#paint .underline').boundingBox();
  const gutter = await page.locator('#gutter-lines .finding').boundingBox();
  assert.ok(mark && Math.abs(mark.y + mark.height - (gutter.y + gutter.height)) < 6, 'the underline is not on line 5');
  // The run fails where the check said, and the report names the cause.
  await runAndWait(page);
  assert.match(await textOf(page, '#error-report'), /Probable cause, line 5: morvel has no \+=/);
  await page.click('#findings .apply');
  assert.equal(await page.inputValue('#editor'), program.replace('a += 2', 'a = a + 2'));
  await page.waitForFunction(() => document.getElementById('findings').hidden, null, WAIT);
  await runAndWait(page);
  assert.equal(await output(page), '3 ');
  // Undo takes the replacement back.
  await page.focus('#editor');
  await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#editor'), program);
});

test('the site is its served files alone, and a copy of it works offline after the first visit', async (t) => {
  // Every file in the folder is one the service worker caches (else it
  // would be missing offline), and no file of the build system is there.
  const worker = readFileSync(join(webDir, 'service-worker.js'), 'utf8');
  const cached = JSON.parse(/const FILES = (\[.*\]);/.exec(worker)[1].replaceAll("'", '"'));
  assert.deepEqual(readdirSync(webDir).sort(), [...cached.filter((f) => f !== './'), 'service-worker.js'].sort());
  assert.match(worker, /const CACHE = 'morvel-playground-\d+\.\d+\.\d+';/);

  const copy = mkdtempSync(join(tmpdir(), 'morvel-site-'));
  t.after(() => rmSync(copy, { recursive: true, force: true }));
  cpSync(webDir, copy, { recursive: true });
  const copyServer = await serve(copy);
  let serving = true;
  t.after(() => serving && copyServer.close());
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  t.after(() => context.close());
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));

  await page.goto(copyServer.url);
  await page.waitForSelector('#run:not([disabled])', WAIT);
  // The worker has cached everything and controls the page.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, WAIT);
  const names = await page.evaluate(() => caches.keys());
  assert.deepEqual(names, [/const CACHE = '([^']+)'/.exec(worker)[1]]);

  // The server is gone: the reload comes from the cache, and runs.
  copyServer.close();
  serving = false;
  await page.reload();
  await page.waitForSelector('#run:not([disabled])', WAIT);
  await page.selectOption('#example', 'factorial');
  await runAndWait(page);
  assert.equal(await output(page), readFileSync(join(examplesDir, 'factorial.out'), 'latin1'));
  assert.equal(await textOf(page, '#exit-status'), 'exit status 0');
  // And so does a shared link's address, whose query and hash the server never saw.
  await page.goto(`${copyServer.url}?from=share`);
  await page.waitForSelector('#run:not([disabled])', WAIT);
  assert.deepEqual(problems, []);
});
