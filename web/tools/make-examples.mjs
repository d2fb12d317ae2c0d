// Writes the example picker's list: every examples/NAME.c with NAME.in as its
// input when there is one. The texts are stored as the editor holds them
// (LF line ends); a run turns them back into the file's CR LF bytes.
// Usage: node make-examples.mjs EXAMPLES_DIR OUTPUT_JSON
import { readdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';

const [dir, output] = process.argv.slice(2);
const editorText = (bytes) => bytes.toString('utf8').replace(/\r\n/g, '\n');
// The first comment of a program says what it does: "/* sum: reads ... */".
const summary = (text) => text.match(/^\/\*\s*[^:]*:\s*(.*?)\s*\*\//)?.[1] ?? '';

const examples = readdirSync(dir)
  .filter((file) => file.endsWith('.c'))
  .sort()
  .map((file) => {
    const name = file.slice(0, -2);
    const source = editorText(readFileSync(join(dir, file)));
    const inputPath = join(dir, `${name}.in`);
    const input = existsSync(inputPath) ? editorText(readFileSync(inputPath)) : '';
    return { name, summary: summary(source), source, input };
  });
writeFileSync(output, JSON.stringify(examples, null, 1));
