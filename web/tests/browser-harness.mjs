// Shared by the browser tests: the built site served by the README's own
// command (python3 -m http.server) on a free loopback port, and Debian's
// Chromium driven by playwright-core. Chromium is found through
// MORVEL_CHROMIUM, then on PATH (chromium, chromium-browser).
import { spawn, spawnSync } from 'node:child_process';
import { chromium } from 'playwright-core';

export function findChromium() {
  if (process.env.MORVEL_CHROMIUM) return process.env.MORVEL_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).stdout.trim();
    if (found) return found;
  }
  throw new Error('Chromium not found: install it (tools/setup-deps web) or set MORVEL_CHROMIUM');
}

// Serves dir on 127.0.0.1; resolves to { url, close } once the server says
// which port it took.
export function serve(dir) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '-d', dir], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    let said = '';
    const timer = setTimeout(() => reject(new Error(`the server did not start: ${said}`)), 30000);
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const port = /port (\d+)/.exec(said)?.[1];
      if (!port) return;
      clearTimeout(timer);
      resolve({ url: `http://127.0.0.1:${port}/`, close: () => server.kill() });
    });
    server.stderr.resume();
    server.on('exit', (code) => reject(new Error(`the server ended (${code}): ${said}`)));
  });
}

export async function launch() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // Playwright adds --no-sandbox itself; the rest keeps the browser off the network.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}
