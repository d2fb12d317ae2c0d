// The page's runner: loads morvel once and runs one program per message, so
// that an endless program blocks only this worker (the page ends it with
// terminate()). Output is posted as the program writes it, in the chunks
// the glue hands over about every 50 ms.
//
// In:  { type: 'run', source, input, maxEvents, outputLimit }
// Out: { type: 'ready', version } | { type: 'output', bytes }
//      | { type: 'done', result } | { type: 'failed', message }
import { loadMorvel } from './morvel.mjs';

const loading = loadMorvel();

loading.then(
  (morvel) => postMessage({ type: 'ready', version: morvel.version }),
  (error) => postMessage({ type: 'failed', message: `morvel could not be loaded: ${error?.message ?? error}` }),
);

function run(morvel, { source, input, maxEvents, outputLimit }) {
  const onOutput = (bytes) => postMessage({ type: 'output', bytes }, [bytes.buffer]);
  const result = morvel.run(source, input, { trace: true, maxEvents, outputLimit, onOutput });
  const transfer = [result.stdout.buffer];
  if (result.text) transfer.push(result.text.buffer);
  postMessage({ type: 'done', result }, transfer);
}

self.onmessage = async ({ data }) => {
  if (data?.type !== 'run') return;
  try {
    run(await loading, data);
  } catch (error) {
    postMessage({ type: 'failed', message: String(error?.message ?? error) });
  }
};
