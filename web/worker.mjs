// The page's runner: loads morvel once and runs one program per message, so
// that an endless program blocks only this worker (the page ends it with
// terminate()). Output is posted as the program writes it, in the chunks
// the glue hands over about every 50 ms, and the recording (the last
// maxEvents events) about every 500 ms, so that the page keeps the steps of
// a run it stops.
//
// In:  { type: 'run', source, input, maxEvents }
// Out: { type: 'ready', version } | { type: 'output', bytes }
//      | { type: 'recording', snapshot } | { type: 'done', result } (its
//      recording undecoded: one buffer, not a million objects, to post)
//      | { type: 'failed', message }
import { loadMorvel } from './morvel.mjs';

const loading = loadMorvel();

loading.then(
  (morvel) => postMessage({ type: 'ready', version: morvel.version }),
  (error) => postMessage({ type: 'failed', message: `morvel could not be loaded: ${error?.message ?? error}` }),
);

async function run(morvel, { source, input, maxEvents }) {
  const onOutput = (bytes) => postMessage({ type: 'output', bytes }, [bytes.buffer]);
  const onRecording = (snapshot) => postMessage({ type: 'recording', snapshot }, [snapshot.words.buffer]);
  // The page keeps the output it was handed; stdout is not needed here.
  // On a stack of its own where the browser gives one: the worker's holds
  // fewer nested calls than the web build allows.
  const result = await morvel.runAsync(source, input,
    { trace: true, keep: 'last', maxEvents, outputLimit: 0, onOutput, onRecording, decode: false });
  postMessage({ type: 'done', result }, [result.text.buffer, result.recording.words.buffer]);
}

self.onmessage = async ({ data }) => {
  if (data?.type !== 'run') return;
  try {
    await run(await loading, data);
  } catch (error) {
    postMessage({ type: 'failed', message: String(error?.message ?? error) });
  }
};
