// Decodes a traced run's recording: the flat int32 words of record.h into
// events. An event records only the frames that can have changed; the
// frames below are the event before's, so the stack is rebuilt as the
// events are read, each block starting from a key that holds them all.
// Frames that did not change are shared between events, not copied.
// ORDER the event's words in record.h.
// ORDER morvel_event_kind (include/morvel.h), checked by tests/facts_test.cmake
const KINDS = ['statement', 'call', 'return', 'error'];

export function decodeRecording(words, strings, skip = 0) {
  let at = 0;
  const next = () => words[at++];
  const str = () => {
    const id = next();
    return id < 0 ? undefined : strings[id];
  };
  const vars = (count) => {
    const list = [];
    for (let i = 0; i < count; ++i) list.push({ name: str(), value: next(), isChar: next() === 1 });
    return list;
  };
  const events = [];
  let stack = [];
  for (let index = 0; at < words.length; ++index) {
    const kind = KINDS[next()];
    const event = { kind, offset: next(), line: next(), depth: next() };
    const name = str();
    const value = next();
    const message = str();
    event.output = (next() >>> 0) + next() * 2 ** 32;
    const args = [];
    for (let n = next(); n > 0; --n) args.push(next());
    if (kind === 'call' || kind === 'return') event.name = name;
    if (kind === 'call') event.args = args;
    if (kind === 'return' || kind === 'error') event.value = value;
    if (kind === 'error') event.message = message;
    event.globals = vars(next());
    const frames = next();
    const recorded = next();
    stack = stack.slice(0, frames - recorded);
    for (let f = 0; f < recorded; ++f) {
      const frameName = str();
      stack.push({ name: frameName, locals: vars(next()) });
    }
    event.frames = stack;
    if (index >= skip) events.push(event);
  }
  return events;
}
