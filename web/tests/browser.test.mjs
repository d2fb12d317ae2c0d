// The playground in headless Chromium, served by the README's python3
// command: loads without console errors, runs the examples, marks an
// error's line, stops an endless program and runs the next one, steps
// through a traced run, reproduces a program from its URL, and survives
// hostile input with a clear message. Saves screenshots (1280x800, 400 px
// wide) to MORVEL_SCREENSHOTS; step-view.png is the README's picture.
//
// Environment: MORVEL_WEB_DIR (the built site), MORVEL_EXAMPLES,
// MORVEL_NEST_LIMIT, MORVEL_SCREENSHOTS; MORVEL_CHROMIUM (optional).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { serve, launch } from './browser-harness.mjs';

const webDir = process.env.MORVEL_WEB_DIR;
const examplesDir = process.env.MORVEL_EXAMPLES;
const shots = process.env.MORVEL_SCREENSHOTS;
const nestLimit = Number(process.env.MORVEL_NEST_LIMIT);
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
  await page.waitForSelector('#run:not([disabled])', WAIT);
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
  for (let i = 0; i < 12; ++i) {
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => document.activeElement?.id));
  }
  for (const id of ['example', 'run', 'editor', 'stdin']) assert.ok(reached.has(id), `Tab never reaches #${id}`);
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
    assert.match(await textOf(page, '#error-report'), new RegExp(`^Error in editor line ${line}: `));
    assert.match(await textOf(page, '#step-event'), new RegExp(`^line ${line}: error: `), 'the step view opens at the error');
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
      marked: document.querySelector('#step-code mark')?.textContent ?? null,
      event: document.getElementById('step-event').textContent,
      stack: [...document.querySelectorAll('#call-stack li')].map((li) => li.textContent),
      g: value('#globals', 'g'),
      a: value('#locals .frame:last-child', 'a'),
      n: value('#locals .frame:first-child', 'n'),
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
  assert.match((await stepState(page)).label, /^step 1 of 10, call level 0$/);
  for (let i = 0; i < 4; ++i) await page.click('#next');
  assert.deepEqual(await stepState(page), {
    label: 'step 5 of 10, call level 1', line: '4', marked: 'return n * n;', event: 'line 4: return n * n;',
    stack: ['sq', 'main'], g: '0', a: '0', n: '3', output: '',
  });
  await page.locator('#steps').scrollIntoViewIfNeeded();
  await page.locator('#steps').screenshot({ path: join(shots, 'step-view.png') });
  // The slider is driven by the keyboard too.
  await page.focus('#slider');
  for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowRight');
  assert.deepEqual(await stepState(page), {
    label: 'step 8 of 10, call level 0', line: '11', marked: 'print(g);', event: 'line 11: print(g);',
    stack: ['main'], g: '10', a: '9', n: null, output: '',
  });
  await page.click('#next');
  const afterPrint = await stepState(page);
  assert.deepEqual([afterPrint.line, afterPrint.marked, afterPrint.output], ['12', 'return 0;', '10 ']);
  for (let i = 0; i < 3; ++i) await page.click('#prev');
  const beforeAssign = await stepState(page);
  assert.deepEqual([beforeAssign.event, beforeAssign.g, beforeAssign.a], ['line 4: sq returned 9', '0', '0']);
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: join(shots, 'page-1280x800.png') });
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
  const deepRecursion = 'int f(int n)\n{\n  if (n > 0) {\n    return ((((((((f(n - 1)))))))) + 1;\n  }\n' +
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
      { output: /^3333333 $/, status: 0, note: ['#trace-note', /cut after 20,000 events/] }],
    ['a 1 MB paste', `int main()\n{\n  puts("big");\n}\n/*${noise}*/\n`,
      { output: /^big\n$/, status: 0, note: ['#source-note', /loads only the first 9,999/],
        link: /too long to be kept/ }],
    ['a zero byte', 'int main()\n{\n  puts("before");\n\0  puts("after");\n}\n',
      { output: /^before\n$/, status: 0, note: ['#source-note', /zero byte in line 4/] }],
    ['binary bytes', binary, { output: /./, status: 1 }],
    ['nesting past the limit', parens(9000), { output: /nesting too deep/, status: 1 }],
    ['nested calls past the limit', nestedCalls(nestLimit + 50), { output: /nesting too deep/, status: 1 }],
    ['recursion to the limit', deepRecursion, { output: /nesting too deep/, status: 1 }],
    ['putch inside putch', `int main()\n{\n  ${'putch '.repeat(1600)}65;\n}\n`, { output: /nesting too deep/, status: 1 }],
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
});
