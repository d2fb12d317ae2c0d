// A typed program of a project that installed the package: checked by tsc
// against morvel.d.ts, bundled by esbuild and run in a browser page, which
// shows what it got in <pre id="result">.
import { decodeRecording, loadMorvel, type Morvel, type MorvelEvent, type TraceResult } from 'morvel';

// What the declarations must refuse: tsc fails on any line here it accepts.
export function misuses(morvel: Morvel): void {
  // @ts-expect-error a program is a string or bytes
  morvel.run(42);
  // @ts-expect-error an untraced run has no events
  morvel.run('', '').events;
  // @ts-expect-error the status is a number
  const status: string = morvel.run('', '').status;
  // @ts-expect-error maxEvents is a number
  morvel.run('', '', { trace: true, maxEvents: 'many' });
  // @ts-expect-error the version is read-only
  morvel.version = '9.9.9';
  // @ts-expect-error a finding's severity is error, warning or note
  void (morvel.check('')[0].severity === 'fatal');
  // @ts-expect-error an undecoded recording has no events
  morvel.run('', '', { trace: true, decode: false }).events;
  void status;
}

function callNames(events: MorvelEvent[]): string[] {
  const names: string[] = [];
  for (const event of events) if (event.kind === 'call') names.push(event.name);
  return names;
}

async function main(): Promise<object> {
  const morvel: Morvel = await loadMorvel();
  const program = new Uint8Array(await (await fetch('countdown.c')).arrayBuffer());
  const run = morvel.run(program, '');
  const traced: TraceResult = morvel.run('int main()\n{\n  return f(2);\n}\nint f(int n)\n{\n  return n;\n}\n', null, {
    trace: true,
  });
  const failed = morvel.run('int main()\n{\n  x = 1;\n}\n', '', { trace: true });
  const recorded = morvel.run('int main()\n{\n  return 0;\n}\n', null, { trace: true, decode: false, keep: 'last' });
  const findings = morvel.check('int main()\n{\n  int x = 1;\n}\n').map((f) => `${f.start.line}:${f.id}`);
  return {
    version: morvel.version,
    stdout: new TextDecoder().decode(run.stdout),
    status: run.status,
    calls: callNames(traced.events),
    error: failed.error?.message ?? null,
    recorded: decodeRecording(recorded.recording.words, recorded.recording.strings, recorded.recording.skip).length,
    findings,
  };
}

const result = document.getElementById('result') as HTMLElement;
main().then(
  (value) => (result.textContent = JSON.stringify(value)),
  (error: unknown) => (result.textContent = `failed: ${String(error)}`),
);
