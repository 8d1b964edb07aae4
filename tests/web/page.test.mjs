// The machine in the page: its windows where the layout puts them, the
// panel running a deposited program, a library tape loaded by name and
// printing, typed keys echoed, and a page that stays responsive while a
// program prints or waits for a key.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  DISPLAY, SOURCE, bitButtons, clickAt, expectLampRow, geometry, lampLit, load, loadAndRun,
  press, screenshotPath, setRegister, showsText, start, stop, waitFor,
} from './lib.mjs';

let s;
before(async () => { s = await start(); });
after(async () => { if (s) await stop(s); });

test('the windows stand at the layout\'s positions, the Break window too', async () => {
  const open = await s.page.evaluate(() => [...document.querySelectorAll('.window')].map((w) => w.dataset.caption));
  assert.equal(open.length, 5, `five windows at start-up: ${open.join(', ')}`);
  await press(s, 'REG W', '13');  // 13 with W selected opens the Break window
  await waitFor(s, async () => (await s.page.$$('.window')).length === 6, 'the Break window');
  for (const [caption, [x, y, width, height]] of Object.entries(geometry.frames)) {
    const box = await s.page.evaluate((caption) => {
      const w = [...document.querySelectorAll('.window')].find((w) => w.dataset.caption === caption);
      if (!w) return null;
      const r = w.getBoundingClientRect();
      return [r.left, r.top, r.width, r.height];
    }, caption);
    assert.deepEqual(box, [x, y, width, height], `the frame of "${caption}"`);
    const title = await s.page.evaluate((caption) =>
      [...document.querySelectorAll('.window')].find((w) => w.dataset.caption === caption).querySelector('.caption').textContent, caption);
    assert.equal(title, caption);
  }
  // The control at a client position is the control placed there.
  const [cx, cy] = geometry.buttons.START;
  const label = await s.page.evaluate((x, y) => {
    const panel = [...document.querySelectorAll('.window')].find((w) => w.dataset.caption === 'Honeywell H-112');
    const c = panel.querySelector('.client').getBoundingClientRect();
    return document.elementFromPoint(c.left + x, c.top + y).textContent;
  }, cx, cy);
  assert.equal(label, 'START');
  await press(s, '13');  // and closes it again
  await waitFor(s, async () => (await s.page.$$('.window')).length === 5, 'the Break window to close');
  await s.page.screenshot({ path: screenshotPath('page.png') });
});

// Deposits the words from `octal` on: STORE mode, W set and stored word by word.
async function deposit(session, octal, words) {
  await setRegister(session, 'P', octal);
  await press(session, 'STORE', 'REG W');
  for (const word of words) await press(session, 'CLEAR', ...bitButtons(word), 'START');
  await press(session, 'STORE');
}

test('REG P, the bit buttons, STORE, RN/STP and START run a deposited program', async () => {
  // 0200 LDA 0203, 0201 STA 0204, 0202 HLT, 0203 the word 0055.
  await deposit(s, '0200', ['0603', '1204', '0000', '0055']);
  await setRegister(s, 'P', '0200');
  await press(s, 'RN/STP', 'START');
  await waitFor(s, async () => !(await lampLit(s, geometry.lamps.RUN_LAMP)), 'the run to stop');
  await setRegister(s, 'P', '0204');
  await press(s, 'FETCH', 'START', 'FETCH', 'REG W');
  await expectLampRow(s, '00055', 'W fetched from 0204, where the program stored');
  await press(s, 'REG P');
  await expectLampRow(s, '00205', 'P after the examine');
});

test('a library tape named in the Cassette field loads and prints HELLO', async () => {
  await loadAndRun(s, 'hello');
  await waitFor(s, () => showsText(s, DISPLAY, 'HELLO'), 'HELLO in the TTY window\'s pixels');
  assert.equal(await showsText(s, DISPLAY, 'JELLO'), false, 'the pixels tell one letter from another');
  await s.page.screenshot({ path: screenshotPath('hello.png') });
});

test('keys typed and pasted into the TTY window are echoed', async () => {
  await loadAndRun(s, 'echo');
  await clickAt(s, DISPLAY, 400, 200);
  await s.page.keyboard.type('HI THERE', { delay: 20 });
  await waitFor(s, () => showsText(s, DISPLAY, 'HI THERE'), 'the echo of HI THERE');
  // A paste, as the browser hands over Ctrl+V: the clipboard's text is typed.
  await s.page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', 'PASTED');
    document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  });
  await waitFor(s, () => showsText(s, DISPLAY, 'HI THEREPASTED'), 'the echo of the pasted text');
  await s.page.keyboard.press('Enter');
  await waitFor(s, async () => !(await lampLit(s, geometry.lamps.RUN_LAMP)), 'echo to end at Enter');
});

// How long the page takes to handle a click while the machine works: the
// time from a click on the Files button to its panel being shown.
async function clickLatency() {
  return s.page.evaluate(() => new Promise((resolve) => {
    const panel = document.getElementById('files');
    panel.hidden = true;
    const t0 = performance.now();
    const seen = () => { if (!panel.hidden) resolve(performance.now() - t0); else requestAnimationFrame(seen); };
    setTimeout(() => { document.getElementById('files-button').click(); seen(); }, 0);
  }).then((ms) => { document.getElementById('files').hidden = true; return ms; }));
}

test('a print run and a key wait leave the page responsive', async () => {
  // A key wait: echo waits for a key.
  await loadAndRun(s, 'echo');
  await new Promise((r) => setTimeout(r, 300));
  const inKeyWait = [];
  for (let i = 0; i < 5; ++i) inKeyWait.push(await clickLatency());
  assert.ok(Math.max(...inKeyWait) < 50, `clicks in a key wait took ${inKeyWait.join(', ')} ms`);
  await clickAt(s, DISPLAY, 400, 200);
  await s.page.keyboard.press('Enter');
  await waitFor(s, async () => !(await lampLit(s, geometry.lamps.RUN_LAMP)), 'echo to end');

  // A program that prints lines of A for ever, each character after the
  // printer delay: uploaded as the memory image, read at the next start.
  const image = readFileSync(join(SOURCE, 'programs', 'print_lines.112'), 'utf8');
  await s.page.evaluate((text) => Module.page.upload(new File([text], 'mainmem.112')), image);
  await load(s);
  await setRegister(s, 'P', '0200');
  await press(s, 'RN/STP', 'START');
  await waitFor(s, () => showsText(s, DISPLAY, 'AAAAAAAA'), 'the As to print');
  const printing = [];
  for (let i = 0; i < 5; ++i) printing.push(await clickLatency());
  assert.ok(Math.max(...printing) < 50, `clicks while printing took ${printing.join(', ')} ms`);
  assert.ok(await lampLit(s, geometry.lamps.RUN_LAMP), 'still printing');
  await press(s, 'RN/STP');
  await waitFor(s, async () => !(await lampLit(s, geometry.lamps.RUN_LAMP)), 'the print run to stop');
  assert.deepEqual(s.errors, []);
});
