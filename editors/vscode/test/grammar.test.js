// The TextMate grammar, run by the tokenizer VS Code itself uses
// (vscode-textmate with the Oniguruma regular expressions), on the example
// programs and on the places where morvel's tokenizer differs from C's.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const textmate = require("vscode-textmate");
const oniguruma = require("vscode-oniguruma");

const root = path.join(__dirname, "..");
const examples = path.join(root, "..", "..", "examples");

let grammarPromise;
function grammar() {
  grammarPromise ??= (async () => {
    const wasm = fs.readFileSync(path.join(root, "node_modules/vscode-oniguruma/release/onig.wasm"));
    await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
    const registry = new textmate.Registry({
      onigLib: Promise.resolve({
        createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
        createOnigString: (s) => new oniguruma.OnigString(s),
      }),
      loadGrammar: async () =>
        textmate.parseRawGrammar(fs.readFileSync(path.join(root, "syntaxes/morvel.tmLanguage.json"), "utf8"),
                                 "morvel.tmLanguage.json"),
    });
    return registry.loadGrammar("source.morvel");
  })();
  return grammarPromise;
}

// Every token of a text: its characters and its innermost scope, line by
// line as the editor feeds them (CR LF line ends split off first).
async function tokens(text) {
  const g = await grammar();
  let state = textmate.INITIAL;
  const out = [];
  for (const line of text.split(/\r\n|\r|\n/)) {
    const result = g.tokenizeLine(line, state);
    for (const t of result.tokens) {
      const scope = t.scopes[t.scopes.length - 1];
      out.push({ text: line.slice(t.startIndex, t.endIndex), scope, scopes: t.scopes });
    }
    state = result.ruleStack;
  }
  return out;
}

// The scope of the n-th token whose text is exactly `text`.
function scopeOf(list, text, n = 0) {
  const found = list.filter((t) => t.text === text);
  assert.ok(found.length > n, `no token ${JSON.stringify(text)} (#${n})`);
  return found[n].scope;
}

function read(name) {
  return fs.readFileSync(path.join(examples, name), "utf8");
}

test("the examples' tokens get their scopes", async () => {
  const cases = [
    // example, token, which occurrence, scope
    ["factorial.c", "return", 0, "keyword.control.morvel"],
    ["factorial.c", "for", 0, "keyword.control.morvel"],
    ["factorial.c", "if", 0, "keyword.control.morvel"],
    ["collatz.c", "else", 0, "keyword.control.morvel"],
    ["gcd.c", "while", 0, "keyword.control.morvel"],
    ["factorial.c", "int", 0, "storage.type.morvel"],
    ["factorial.c", "fact", 0, "entity.name.function.morvel"],
    ["factorial.c", "fact", 1, "entity.name.function.call.morvel"],
    ["primes.c", "is_prime", 0, "entity.name.function.morvel"],
    ["factorial.c", "print", 0, "support.function.builtin.morvel"],
    ["factorial.c", "putch", 0, "support.function.builtin.morvel"],
    ["charcount.c", "getche", 0, "support.function.builtin.morvel"],
    ["sum.c", "getnum", 0, "support.function.builtin.morvel"],
    ["sum.c", "puts", 0, "support.function.builtin.morvel"],
    ["sum.c", '"enter numbers, 0 to finish:"', 0, "string.quoted.double.morvel"],
    ["charcount.c", "'0'", 0, "constant.character.morvel"],
    ["charcount.c", "'9'", 0, "constant.character.morvel"],
    ["factorial.c", "12", 0, "constant.numeric.decimal.morvel"],
    ["gcd.c", "1071", 0, "constant.numeric.decimal.morvel"],
    ["charcount.c", "!=", 0, "keyword.operator.comparison.morvel"],
    ["primes.c", "==", 0, "keyword.operator.comparison.morvel"],
    ["factorial.c", "<=", 0, "keyword.operator.comparison.morvel"],
    ["charcount.c", ">=", 0, "keyword.operator.comparison.morvel"],
    ["factorial.c", "<", 0, "keyword.operator.comparison.morvel"],
    ["factorial.c", "=", 0, "keyword.operator.assignment.morvel"],
    ["factorial.c", "*", 0, "keyword.operator.arithmetic.morvel"],
    ["gcd.c", "%", 0, "keyword.operator.arithmetic.morvel"],
    ["sum.c", "/", 0, "keyword.operator.arithmetic.morvel"],
    ["factorial.c", ";", 0, "punctuation.terminator.statement.morvel"],
    ["factorial.c", "{", 0, "punctuation.section.block.begin.morvel"],
    ["factorial.c", "i", 0, "variable.other.morvel"],
  ];
  for (const [example, text, n, scope] of cases)
    assert.strictEqual(scopeOf(await tokens(read(example)), text, n), scope, `${example}: ${text} #${n}`);
});

test("every comment of every example is a comment, and nothing else is", async () => {
  for (const name of fs.readdirSync(examples).filter((f) => f.endsWith(".c"))) {
    const text = read(name);
    const list = await tokens(text);
    const commented = list.filter((t) => t.scopes.some((s) => s.startsWith("comment."))).map((t) => t.text).join("");
    const expected = (text.match(/\/\*[\s\S]*?\*\//g) || []).join("").replace(/\r\n|\r|\n/g, "");
    assert.strictEqual(commented, expected, name);
    // No keyword, built-in or number hides inside a comment or a string.
    for (const t of list)
      if (t.scopes.some((s) => s.startsWith("comment.") || s.startsWith("string.")))
        assert.ok(!t.scopes.some((s) => s.startsWith("keyword.") || s.startsWith("support.")), `${name}: ${t.text}`);
  }
});

test("morvel's tokenizer, not C's", async () => {
  // `//` is no comment in morvel: two division operators, and the rest of
  // the line is program text.
  const slash = await tokens("x = a // b;\r\n");
  assert.deepStrictEqual(slash.filter((t) => t.text === "/").map((t) => t.scope),
                         ["keyword.operator.arithmetic.morvel", "keyword.operator.arithmetic.morvel"]);
  assert.strictEqual(scopeOf(slash, "b"), "variable.other.morvel");
  assert.ok(!slash.some((t) => t.scopes.some((s) => s.startsWith("comment."))));
  const cases = [
    // text, token, scope
    ["WHILE (x) {", "WHILE", "keyword.control.morvel"],       // keywords are case-insensitive
    ["Print(x);", "Print", "support.function.builtin.morvel"],
    ["INT Main()", "Main", "entity.name.function.morvel"],
    ["else{ x = 1; }", "else{", "variable.other.morvel"],       // a word runs on over `{`
    ["n = 12abc;", "12abc", "constant.numeric.decimal.morvel"], // a number runs to the next delimiter
    ["n = 0x1F;", "0x1F", "constant.numeric.decimal.morvel"],
    ["x.y = a_b;", "x.y", "variable.other.morvel"],
    ["putch('AB');", "'AB'", "invalid.illegal.character.morvel"],
    ["putch('\\');", "'\\'", "constant.character.morvel"],      // no escapes
    ['puts("a\\");', '"a\\"', "string.quoted.double.morvel"],
    ['puts("no end);', '"no end);', "invalid.illegal.unclosed-string.morvel"],
    ["x = a<=b;", "<=", "keyword.operator.comparison.morvel"],
    ["ifx = 1;", "ifx", "variable.other.morvel"],
    ["endx = 1;", "endx", "variable.other.morvel"],
    ["end;", "end", "keyword.control.morvel"],
  ];
  for (const [text, token, scope] of cases) assert.strictEqual(scopeOf(await tokens(text), token), scope, text);
  // A comment spans lines; the code after it is code again.
  const spanning = await tokens("/* one\r\ntwo */ return x;\r\n");
  assert.strictEqual(scopeOf(spanning, "two "), "comment.block.morvel");
  assert.strictEqual(scopeOf(spanning, "return"), "keyword.control.morvel");
});
