// What the browser tests share: the site served on loopback, headless
// Chromium driven by puppeteer-core, and an operator's hands and eyes on
// the page (clicks at the layout's client positions, keys, the pixels of
// the windows' canvases).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { serve } from '../../tools/serve-web.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the browser tests through tests/web/run.sh`);
  return value;
};

export const SITE = env('H112_SITE');
export const BUILD = env('H112_BUILD');
export const SCRATCH = env('H112_TEST_TMP');
export const SOURCE = new URL('../..', import.meta.url).pathname;
export const SCREENSHOTS = process.env.H112_SCREENSHOTS || join(SCRATCH, 'screenshots');

// Where the panel's buttons and lamps and the windows stand, from the
// panel's own tables (h112_panel_geometry prints them for the shell).
export const geometry = (() => {
  const text = execFileSync(join(BUILD, 'h112_panel_geometry'), { encoding: 'utf8' });
  const g = { buttons: {}, frames: {}, lamps: {} };
  for (const line of text.split('\n')) {
    let m;
    if ((m = /^PANEL_BUTTONS\["(.*)"\]="(\d+) (\d+)"$/.exec(line))) g.buttons[m[1]] = [+m[2], +m[3]];
    else if ((m = /^WINDOW_FRAMES\["(.*)"\]="(\d+) (\d+) (\d+) (\d+)"$/.exec(line))) g.frames[m[1]] = [+m[2], +m[3], +m[4], +m[5]];
    else if ((m = /^BIT_LAMP_X=\((.*)\)$/.exec(line))) g.bitLampX = m[1].trim().split(/\s+/).map(Number);
    else if ((m = /^LAMP_ROW_Y=(\d+)$/.exec(line))) g.lampRowY = +m[1];
    else if ((m = /^(\w+_LAMP)="(\d+) (\d+)"$/.exec(line))) g.lamps[m[1]] = [+m[2], +m[3]];
  }
  return g;
})();

export const PANEL = 'Honeywell H-112';
export const DISPLAY = 'TTY / DG Video Display';
export const CASSETTE = 'Cassette';

// A browser of its own, with a fresh profile (so a fresh IndexedDB) unless
// `profile` names one to start again from, and a page on the served site.
export async function start({ profile } = {}) {
  const server = await serve(SITE, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const userDataDir = profile || mkdtempSync(join(SCRATCH, 'profile-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-dev-shm-usage', '--window-size=1920,1020'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: process.env.H112_CHROMIUM, headless: true,
    userDataDir, args, defaultViewport: { width: 1920, height: 1020 } });
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const downloads = mkdtempSync(join(SCRATCH, 'downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  const session = { server, url, browser, page, errors, userDataDir, downloads };
  await load(session);
  return session;
}

export async function stop(session) {
  await session.browser.close();
  session.server.close();
}

// Loads the page (again) and waits for the machine to stand ready: its
// windows open, the REG P lamp lit.
export async function load(session) {
  await session.page.goto(session.url);
  await session.page.waitForFunction(() => document.querySelectorAll('.window').length >= 5 &&
    Module.page && Module.page.windows.size >= 5, { timeout: 20000 });
  await waitFor(session, () => lampLit(session, geometry.lamps.REG_P_LAMP), 'the REG P lamp');
}

export async function waitFor(session, test, what, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await test()) return;
    if (Date.now() > end) throw new Error(`waited ${timeout} ms for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// The outer frame and the client area's origin of the window of this
// caption, in page pixels.
export async function windowBox(session, caption) {
  return session.page.evaluate((caption) => {
    const frame = [...document.querySelectorAll('.window')].find((w) => w.dataset.caption === caption);
    if (!frame) return null;
    const f = frame.getBoundingClientRect();
    const c = frame.querySelector('.client').getBoundingClientRect();
    return { x: f.left, y: f.top, width: f.width, height: f.height, clientX: c.left, clientY: c.top };
  }, caption);
}

// A click at a client position of a window, as an operator's.
export async function clickAt(session, caption, x, y) {
  const box = await windowBox(session, caption);
  if (!box) throw new Error(`no window "${caption}"`);
  await session.page.mouse.click(box.clientX + x, box.clientY + y);
}

export async function press(session, ...labels) {
  for (const label of labels) {
    const at = geometry.buttons[label];
    if (!at) throw new Error(`the panel has no button '${label}'`);
    await clickAt(session, PANEL, at[0], at[1]);
  }
}

// The labels of the bit buttons whose bits make up the octal value.
export function bitButtons(octal) {
  const value = parseInt(octal, 8);
  const labels = [];
  for (let n = 12; n >= 1; --n) if ((value >> (n - 1)) & 1) labels.push(String(n));
  return labels;
}

export async function setRegister(session, register, octal) {
  await press(session, `REG ${register}`, 'CLEAR', ...bitButtons(octal));
}

// Whether anything but white stands in the box of a window's picture.
export async function inked(session, caption, x, y, width = 24, height = 12) {
  return session.page.evaluate((caption, x, y, width, height) => {
    const id = [...Module.page.windows.entries()].find(([, w]) => w.frame.dataset.caption === caption)[0];
    const data = Module.page.windows.get(id).context.getImageData(x, y, width, height).data;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] < 200 || data[i + 1] < 200 || data[i + 2] < 200) return true;
    }
    return false;
  }, caption, x, y, width, height);
}

export const lampLit = (session, at) => inked(session, PANEL, at[0], at[1]);

// The lamp row as five octal digits, the bank lamp first.
export async function lampRow(session) {
  let value = (await lampLit(session, geometry.lamps.BANK_LAMP)) ? 0o10000 : 0;
  for (let i = 0; i < geometry.bitLampX.length; ++i) {
    if (await lampLit(session, [geometry.bitLampX[i], geometry.lampRowY])) value |= 0o4000 >> i;
  }
  return value.toString(8).padStart(5, '0');
}

export async function expectLampRow(session, want, what) {
  let got = '';
  await waitFor(session, async () => (got = await lampRow(session)) === want,
    `${what}: the lamp row to show ${want} (it shows ${got})`, 5000).catch((e) => {
    throw new Error(`${what}: the lamp row shows ${got}, expected ${want}`);
  });
}

// Whether `text` stands in the window's picture, read from its pixels: a
// run of cells each equal, pixel for pixel, to the page's own picture of
// that character in black.
export async function showsText(session, caption, text) {
  return session.page.evaluate((caption, text) => {
    const p = Module.page;
    const w = [...p.windows.values()].find((w) => w.frame.dataset.caption === caption);
    const { width, height } = w.canvas;
    const picture = w.context.getImageData(0, 0, width, height).data;
    const cells = [...text].map((c) => {
      const g = p.glyph(c, 0);
      return { c, data: g.getContext('2d').getImageData(0, 0, g.width, g.height).data, stride: g.width, w: p.advance(c), h: g.height };
    });
    const matches = (cell, x, y) => {
      if (x + cell.w > width || y + cell.h > height) return false;
      for (let j = 0; j < cell.h; ++j) {
        for (let i = 0; i < cell.w; ++i) {
          const a = ((y + j) * width + x + i) * 4, b = (j * cell.stride + i) * 4;
          if (picture[a] !== cell.data[b] || picture[a + 1] !== cell.data[b + 1] || picture[a + 2] !== cell.data[b + 2]) return false;
        }
      }
      return true;
    };
    for (let y = 0; y + 13 <= height; ++y) {
      for (let x = 0; x + 8 <= width; ++x) {
        if (!matches(cells[0], x, y)) continue;
        let at = x, all = true;
        for (const cell of cells) {
          if (!matches(cell, at, y)) { all = false; break; }
          at += p.advance(cell.c);
        }
        if (all) return true;
      }
    }
    return false;
  }, caption, text);
}

// Types into the Cassette window's field (at (50, 5), 100 x 25).
export async function typeIntoCassette(session, text) {
  await clickAt(session, CASSETTE, 100, 17);
  await session.page.keyboard.down('Control');
  await session.page.keyboard.press('a');
  await session.page.keyboard.up('Control');
  await session.page.keyboard.press('Backspace');
  await session.page.keyboard.type(text, { delay: 10 });
}

// LOADs the tape of this name and runs it from where the load left P.
export async function loadAndRun(session, tape) {
  await typeIntoCassette(session, tape);
  await press(session, 'LOAD', 'START');
  await waitFor(session, async () => !(await lampLit(session, geometry.lamps.LOAD_LAMP)), 'the load to end');
  await press(session, 'RN/STP', 'START');
}

export function screenshotPath(name) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  return join(SCREENSHOTS, name);
}
