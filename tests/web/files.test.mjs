// Files in the browser: the memory image saved at a Close and kept across
// a reload, the same image the desktop program writes for the same panel
// sequence, downloaded from the Files panel, and uploads that are refused
// or that the browser's storage cannot keep, with the machine running on.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  BUILD, CASSETTE, DISPLAY, SCRATCH, bitButtons, clickAt, expectLampRow, load, loadAndRun, press,
  setRegister, showsText, start, stop, waitFor,
} from './lib.mjs';

let s;
before(async () => { s = await start(); });
after(async () => { if (s) await stop(s); });

const note = () => s.page.evaluate(() => (document.getElementById('note').hidden ? '' : document.getElementById('note').textContent));

// The panel sequence both machines go through: words deposited at 0300
// and 0310, and registers left with values of their own.
const SEQUENCE = [
  'REG P', 'CLEAR', ...bitButtons('0300'), 'STORE', 'REG W',
  'CLEAR', ...bitButtons('0055'), 'START',
  'CLEAR', ...bitButtons('7777'), 'START', 'STORE',
  'REG P', 'CLEAR', ...bitButtons('0310'), 'STORE', 'REG W',
  'CLEAR', ...bitButtons('1234'), 'START', 'STORE',
  'REG A', 'CLEAR', ...bitButtons('0017'),
];

async function closeAndWaitForSave() {
  await clickAt(s, CASSETTE, 0, 0);  // the window takes the focus
  await s.page.evaluate(() => {
    const w = [...document.querySelectorAll('.window')].find((w) => w.dataset.caption === 'Cassette');
    w.querySelector('.close').click();
  });
  await waitFor(s, async () => (await note()).startsWith('Memory saved'), 'the save at the Close');
  // Kept in IndexedDB as well, before the page goes.
  await s.page.evaluate(() => Module.page.keepFiles());
}

test('a Close saves mainmem.112, which a reload reads again', async () => {
  await press(s, ...SEQUENCE);
  await closeAndWaitForSave();
  assert.equal(await s.page.$$eval('.window', (w) => w.length), 5, 'the page keeps its windows');
  await load(s);
  await setRegister(s, 'P', '0300');
  await press(s, 'FETCH', 'START', 'FETCH', 'REG W');
  await expectLampRow(s, '00055', 'W fetched from 0300 after the reload');
  await setRegister(s, 'P', '0310');
  await press(s, 'FETCH', 'START', 'FETCH', 'REG W');
  await expectLampRow(s, '01234', 'W fetched from 0310 after the reload');
});

test('the downloaded mainmem.112 is the desktop program\'s for the same panel sequence', async () => {
  const fresh = await start();
  try {
    await press(fresh, ...SEQUENCE);
    const saved = s;
    s = fresh;
    try { await closeAndWaitForSave(); } finally { s = saved; }
    await fresh.page.click('#files-button');
    await fresh.page.click('#file-list button[data-name="mainmem.112"]');
    const downloaded = join(fresh.downloads, 'mainmem.112');
    await waitFor(fresh, () => existsSync(downloaded), 'the download of mainmem.112');
    await new Promise((r) => setTimeout(r, 200));
    const desktop = mkdtempSync(join(SCRATCH, 'desktop-'));
    execFileSync(join(BUILD, 'h112_panel_sequence'), [desktop, ...SEQUENCE]);
    const want = readFileSync(join(desktop, 'mainmem.112'));
    const got = readFileSync(downloaded);
    assert.ok(want.length > 8192, 'the desktop wrote a whole image');
    assert.ok(got.equals(want), `the page's image (${got.length} bytes) differs from the desktop's (${want.length})`);
  } finally {
    await stop(fresh);
  }
});

test('uploads that are no word file or too large are refused; the machine runs on', async () => {
  const refused = await s.page.evaluate(async () => {
    const notes = [];
    const binary = new Uint8Array(256).map((_, i) => i);
    await Module.page.upload(new File([binary], 'picture.112'));
    notes.push(document.getElementById('note').textContent);
    await Module.page.upload(new File([new Uint8Array(32 * 1024 * 1024 + 1).fill(0x31)], 'huge.112'));
    notes.push(document.getElementById('note').textContent);
    await Module.page.upload(new File(['no numbers here'], 'words.112'));
    notes.push(document.getElementById('note').textContent);
    return { notes, names: FS.readdir('/home/h112') };
  });
  assert.match(refused.notes[0], /picture\.112 was not taken: it is not a word file/);
  assert.match(refused.notes[1], /huge\.112 was not taken: it is larger than 32 MiB/);
  assert.match(refused.notes[2], /words\.112 was not taken: it is not a word file/);
  for (const name of ['picture.112', 'huge.112', 'words.112']) assert.ok(!refused.names.includes(name), name);
  // A tape with notes between its numbers is a word file: taken, and
  // LOADed by name.
  const tape = 'the hello tape, uploaded\n' + readFileSync(join(BUILD, 'tapes', 'hello.112'), 'utf8');
  await s.page.evaluate((text) => Module.page.upload(new File([text], 'mine.112')), tape);
  assert.match(await note(), /mine\.112 uploaded/);
  await loadAndRun(s, 'mine');
  await waitFor(s, () => showsText(s, DISPLAY, 'HELLO'), 'HELLO from the uploaded tape');
});

test('a full storage is told in the page, and the file is kept once there is room', async () => {
  await s.page.evaluate(() => {
    const put = IDBObjectStore.prototype.put;
    window.restorePut = () => { IDBObjectStore.prototype.put = put; };
    IDBObjectStore.prototype.put = function () { throw new DOMException('full', 'QuotaExceededError'); };
  });
  await s.page.evaluate(() => Module.page.upload(new File([' 0  256  1  256  7 '], 'full.112')));
  await waitFor(s, async () => /did not keep full\.112 \(its storage is full\)/.test(await note()), 'the quota message');
  assert.ok(await s.page.evaluate(() => FS.readdir('/home/h112').includes('full.112')), 'the machine still has the tape');
  await s.page.evaluate(() => window.restorePut());
  await s.page.evaluate(() => Module.page.keepFiles());
  await waitFor(s, async () => /Every file is kept/.test(await note()), 'the file kept once there is room');
  await setRegister(s, 'A', '0005');
  await expectLampRow(s, '00005', 'the panel still answers');
});

test('a save that fails asks as on the desktop: Escape goes back, only the give-up button gives up', async () => {
  const dialogOpen = () => s.page.evaluate(() => document.getElementById('dialog').open);
  const closeCassette = () => s.page.evaluate(() => [...document.querySelectorAll('.window')]
    .find((w) => w.dataset.caption === 'Cassette').querySelector('.close').click());
  await s.page.evaluate(() => {
    if (FS.analyzePath('/home/h112/mainmem.112').exists) FS.unlink('/home/h112/mainmem.112');
    FS.mkdir('/home/h112/mainmem.112');  // a directory where the image goes
  });
  await closeCassette();
  await waitFor(s, dialogOpen, 'the failure box');
  assert.match(await s.page.$eval('#dialog-message', (e) => e.textContent), /could not be saved/);
  assert.equal(await s.page.$eval('#dialog-give-up', (e) => e.textContent), 'Quit without saving');
  await s.page.keyboard.press('Escape');
  await waitFor(s, async () => !(await dialogOpen()), 'the box to close at Escape');
  await setRegister(s, 'A', '0003');
  await expectLampRow(s, '00003', 'the machine as it was after Escape');
  assert.equal(await s.page.$$eval('.window', (w) => w.length), 5);

  await closeCassette();
  await waitFor(s, dialogOpen, 'the failure box again');
  await s.page.click('#dialog-give-up');
  await waitFor(s, async () => /was not saved/.test(await note()), 'the note that nothing was saved');

  await s.page.evaluate(() => FS.rmdir('/home/h112/mainmem.112'));
  await closeCassette();
  await waitFor(s, async () => (await note()).startsWith('Memory saved'), 'the save once the way is free');
  assert.equal(await dialogOpen(), false, 'no question once the save goes through');
});
