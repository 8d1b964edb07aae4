// Benchmarks of the web page in headless Chromium (bench/web_bench.sh runs
// this with the site built and served as the browser tests have it):
//
//   run speed  the instruction mix of bench/programs.cpp, ended by a second
//              counter (0216 ISZ 0241, 0217 JMP 0200, 0220 HLT: 4096 x 4096
//              turns), run from the panel at "6 Superfast" until the run
//              lamp is dark, against native h112-run on the same image,
//              five runs of each in turns, medians (goal >= 0.5 x)
//   key echo   echo at "3 Standard": from a key's keydown in the page until
//              its echo is drawn into the TTY window's canvas, less the
//              printer delay of the character (goal <= 20 ms)
//   CPU        the page's main-thread busy time (Chromium's TaskDuration)
//              over 5 s at rest, and over 5 s of echo waiting for a key
//              (goal < 10 % of a core each)
//
// Figures vary between machines and runs; the ratio and the limits are
// what count. Usage: bench/web_bench.sh BUILD_DIR
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  BUILD, DISPLAY, SCRATCH, clickAt, geometry, lampLit, load, loadAndRun, press, setRegister, start,
  stop, waitFor,
} from '../tests/web/lib.mjs';

function mixImage() {
  const words = new Array(8192).fill(0);
  const put = (at, list) => list.forEach((w, i) => { words[at + i] = w; });
  put(0o200, [0o0060, 0o0631, 0o2232, 0o1233, 0o2634, 0o0102, 0o0141, 0o0302, 0o0003, 0o0202,
    0o0005, 0o3635, 0o3240, 0o1600, 0o3241, 0o1600, 0o0000]);
  put(0o231, [0o1234, 0o0777, 0, 0o7070]);
  put(0o235, [0, 0o0060, 0o5635]);
  return words.join(' ');
}

const goals = [];
function goal(name, figure, ok, limit) {
  goals.push(`${ok ? 'PASS' : 'MISS'}  ${name}: ${figure} (goal ${limit})`);
}

async function chooseSpeed(s, item) {
  await s.page.evaluate((item) => {
    const titles = [...document.querySelectorAll('.menutitle')];
    const speed = titles.find((t) => t.textContent === 'Speed');
    speed.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    const entry = [...speed.parentElement.querySelectorAll('.item')].find((i) => i.textContent === item);
    entry.click();
  }, item);
}

async function busyShare(s, seconds) {
  const cdp = await s.page.createCDPSession();
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const b0 = await busy();
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const share = (await busy() - b0) / ((Date.now() - t0) / 1000);
  await cdp.detach();
  return share;
}

const s = await start();
try {
  // --- Run speed ---
  const dir = mkdtempSync(join(SCRATCH, 'mix-'));
  const image = mixImage();
  writeFileSync(join(dir, 'mix.112'), image);
  const native = () => {
    const t0 = process.hrtime.bigint();
    const state = JSON.parse(execFileSync(join(BUILD, 'h112-run'), ['--image', join(dir, 'mix.112'),
      '--start', '200', '--speed', '6', '--max-steps', '2000000000', '--dump-state', '-'], { encoding: 'utf8' }));
    return { seconds: Number(process.hrtime.bigint() - t0) / 1e9, steps: state.steps };
  };
  await s.page.evaluate((text) => Module.page.upload(new File([text], 'mainmem.112')), image);
  await load(s);
  await chooseSpeed(s, '6 Superfast');
  // The counters wrap to zero, so each run from 0200 is the same run.
  const inPage = async () => {
    await setRegister(s, 'P', '0200');
    await press(s, 'RN/STP');
    const started = await s.page.evaluate(() => performance.now());
    await press(s, 'START');
    await waitFor(s, async () => !(await lampLit(s, geometry.lamps.RUN_LAMP)), 'the mix to halt', 120000);
    return (await s.page.evaluate(() => performance.now()) - started) / 1000;
  };
  // The time the page's turns take during the runs, beside them.
  await s.page.evaluate(() => {
    const p = Module.page;
    const turn = p.turn;
    window.turnTime = 0;
    window.turns = 0;
    p.turn = (wakeUp) => {
      const t0 = performance.now();
      turn(() => { window.turnTime += performance.now() - t0; ++window.turns; wakeUp(); });
    };
  });
  const nativeTimes = [], pageTimes = [];
  let steps = 0;
  for (let i = 0; i < 5; ++i) {
    const n = native();
    steps = n.steps;
    nativeTimes.push(n.seconds);
    pageTimes.push(await inPage());
  }
  const turns = await s.page.evaluate(() => [window.turns, window.turnTime]);
  console.log(`the page's turns during the runs: ${turns[0]}, ${turns[1].toFixed(0)} ms in all ` +
    `(${(turns[1] / pageTimes.reduce((a, b) => a + b, 0) / 10).toFixed(1)} % of the runs' time)`);
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  console.log('native runs (s):', nativeTimes.map((t) => t.toFixed(3)).join(' '), ' page runs (s):', pageTimes.map((t) => t.toFixed(3)).join(' '));
  const nativeSeconds = median(nativeTimes), pageSeconds = median(pageTimes);
  const nativeRate = steps / nativeSeconds / 1e6, pageRate = steps / pageSeconds / 1e6;
  console.log(`run speed: ${steps} instructions, median of 5 runs each, in turns; native h112-run ${nativeSeconds.toFixed(3)} s ` +
    `(${nativeRate.toFixed(0)} M/s, process start included), page ${pageSeconds.toFixed(3)} s (${pageRate.toFixed(0)} M/s)`);
  goal('run speed, page against native', `${(pageRate / nativeRate).toFixed(2)} x`, pageRate / nativeRate >= 0.5, '>= 0.5 x');

  // --- CPU at rest ---
  const rest = await busyShare(s, 5);
  console.log(`CPU at rest: ${(rest * 100).toFixed(1)} % of a core`);
  goal('CPU at rest', `${(rest * 100).toFixed(1)} %`, rest < 0.1, '< 10 %');

  // --- Key echo at "3 Standard", and CPU in a key wait ---
  await chooseSpeed(s, '3 Standard');
  await loadAndRun(s, 'echo');
  await clickAt(s, DISPLAY, 400, 200);
  const waiting = await busyShare(s, 5);
  console.log(`CPU in a key wait: ${(waiting * 100).toFixed(1)} % of a core`);
  goal('CPU in a key wait', `${(waiting * 100).toFixed(1)} %`, waiting < 0.1, '< 10 %');
  await s.page.evaluate(() => {
    const p = Module.page;
    window.echoTimes = [];
    document.addEventListener('keydown', (e) => { window.keyAt = performance.now(); }, true);
    const draw = p.drawText;
    p.drawText = function (...args) {
      draw.apply(this, args);
      if (window.keyAt !== undefined) { window.echoTimes.push(performance.now() - window.keyAt); window.keyAt = undefined; }
    };
  });
  for (let i = 0; i < 30; ++i) {
    await s.page.keyboard.press('KeyA');
    await new Promise((r) => setTimeout(r, 60));
  }
  const times = (await s.page.evaluate(() => window.echoTimes)).sort((a, b) => a - b);
  // The character's printer delay at "3 Standard": 50 passes of 150,000 counts of 1 ns.
  const delay = 50 * 150000 / 1e6;
  const middle = times[Math.floor(times.length / 2)], worst = times[times.length - 1];
  console.log(`key to echo: ${times.length} keys, median ${middle.toFixed(2)} ms, worst ${worst.toFixed(2)} ms ` +
    `(the printer delay of a character, ${delay} ms, included)`);
  goal('key to echo beyond the printer delay (worst)', `${Math.max(0, worst - delay).toFixed(2)} ms`, worst - delay <= 20, '<= 20 ms');
  await s.page.keyboard.press('Enter');
} finally {
  await stop(s);
}
console.log('\nGoals:');
for (const line of goals) console.log('  ' + line);
