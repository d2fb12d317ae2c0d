// Measures how soon a shared link shows its first result: from the start of
// the navigation to the exit status on the page, in headless Chromium over
// the README's python3 server. Usage: node bench-link.mjs SITE_DIR [RUNS]
// (run from web/, where playwright-core is installed).
import { serve, launch } from '../tests/browser-harness.mjs';

const [site, runs = '10'] = process.argv.slice(2);
if (!site) throw new Error('usage: node bench-link.mjs SITE_DIR [RUNS]');
const server = await serve(site);
const browser = await launch();
try {
  // A link made by the page itself: the factorial example at step 5.
  const maker = await browser.newPage();
  await maker.goto(server.url);
  await maker.waitForSelector('#run:not([disabled])');
  await maker.selectOption('#example', 'factorial');
  await maker.click('#run');
  await maker.waitForFunction(() => /^exit status/.test(document.getElementById('exit-status').textContent));
  const link = `${maker.url()}&s=5`;
  await maker.close();
  const times = [];
  for (let i = 0; i < Number(runs); ++i) {
    const page = await browser.newPage();
    const started = Date.now();
    await page.goto(link);
    await page.waitForFunction(() => /^exit status/.test(document.getElementById('exit-status').textContent),
      null, { polling: 10 });
    times.push(Date.now() - started);
    await page.close();
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`first result of a shared link: median ${median} ms, worst ${times.at(-1)} ms over ${times.length} loads`);
} finally {
  await browser.close();
  server.close();
}
