// The H-112's page: the desktop its six windows stand on, the operator's
// input queued for the machine, the files this browser keeps for it, and
// the Files panel. The machine (h112.js, built from the program's own
// sources) calls in through Module.page; see platform/web/web_library.js.
'use strict';

(function () {
  const EVENT = { Close: 0, MenuPick: 1, Control: 2, Char: 3, KeyDown: 4, Paste: 5 };
  const DESKTOP_WIDTH = 1920;
  const DESKTOP_HEIGHT = 1020;
  const TITLE_HEIGHT = 22; // the title bar, over the client area
  const BORDER = 1; // the frame's border on the other three sides
  const GLYPH_WIDTH = 8; // every character's cell ...
  const BLANK_WIDTH = 4; // ... but a blank's
  const GLYPH_HEIGHT = 13;
  const FONT = '12px "DejaVu Sans Mono", "Liberation Mono", monospace';
  const WORK = '/home/h112'; // the machine's working directory
  const LIBRARY = '/library'; // the program library's tapes
  const LARGEST_UPLOAD = 32 * 1024 * 1024; // as the desktop program refuses
  const KEEP_EVERY_MS = 1000;

  const desktop = document.getElementById('desktop');
  const note = document.getElementById('note');

  const page = {
    queue: [], // [kind, window, value] in the order the operator acted
    windows: new Map(),
    lastId: 0,
    focused: 0,
    clipboard: '',
    waiter: null,
    waitTimer: 0,
    turnWaiter: null,
    channel: new MessageChannel(),
    glyphs: new Map(), // drawn once per character and colour
  };
  Module.page = page;

  // --- The desktop, scaled to the viewport ------------------------------------------

  function fit() {
    const scale = Math.min(window.innerWidth / DESKTOP_WIDTH, window.innerHeight / DESKTOP_HEIGHT);
    desktop.style.transform = 'scale(' + scale + ')';
    page.scale = scale;
  }
  window.addEventListener('resize', fit);
  fit();

  function showNote(text, isError) {
    note.textContent = text;
    note.className = isError ? 'error' : '';
    note.hidden = text === '';
    clearTimeout(showNote.timer);
    if (!isError && text !== '') showNote.timer = setTimeout(() => { note.hidden = true; }, 6000);
  }
  page.showNote = showNote;

  // --- Events and the machine's sleeps ------------------------------------------------

  function wake() {
    const w = page.waiter;
    if (w === null) return;
    page.waiter = null;
    clearTimeout(page.waitTimer);
    w();
  }

  function post(window, kind, value) {
    page.queue.push([kind, window, value | 0]);
    wake();
  }
  page.post = post;

  page.waitForEvent = function (limit, wakeUp) {
    if (page.queue.length > 0) { wakeUp(); return; }
    page.waiter = wakeUp;
    if (limit >= 0) page.waitTimer = setTimeout(wake, limit);
  };

  // A task of its own: whatever the browser has to do runs before it.
  page.channel.port1.onmessage = function () {
    const w = page.turnWaiter;
    page.turnWaiter = null;
    if (w !== null) w();
  };
  function afterATurn(then) {
    page.turnWaiter = then;
    page.channel.port2.postMessage(0);
  }
  page.turn = afterATurn;

  // Timers end no sooner than a few milliseconds; a shorter sleep is made
  // of turns, each of which leaves the browser its work.
  page.sleep = function (length, wakeUp) {
    if (length >= 4) { setTimeout(wakeUp, length); return; }
    const end = performance.now() + length;
    const step = function () {
      if (performance.now() >= end) wakeUp(); else afterATurn(step);
    };
    afterATurn(step);
  };

  // --- Windows ------------------------------------------------------------------------

  function element(tag, className, parent) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (parent) parent.appendChild(e);
    return e;
  }

  page.openWindow = function (caption, x, y, width, height) {
    const id = ++page.lastId;
    const frame = element('div', 'window', desktop);
    frame.dataset.id = id;
    frame.dataset.caption = caption;
    Object.assign(frame.style, { left: x + 'px', top: y + 'px', width: width + 'px',
                                 height: height + 'px' });
    const bar = element('div', 'title', frame);
    element('span', 'caption', bar).textContent = caption;
    const close = element('button', 'close', bar);
    close.textContent = '\u00d7';
    close.title = 'Close';
    close.tabIndex = -1;
    close.addEventListener('click', (e) => { e.stopPropagation(); post(id, EVENT.Close, 0); });
    const maximise = element('button', 'maximise', bar);
    maximise.textContent = '\u25a1';
    maximise.tabIndex = -1;
    maximise.disabled = true;
    const clientWidth = Math.max(1, width - 2 * BORDER);
    const clientHeight = Math.max(1, height - TITLE_HEIGHT - BORDER);
    const client = element('div', 'client', frame);
    // Inside the border: the title bar takes the first TITLE_HEIGHT - BORDER rows.
    Object.assign(client.style, { left: '0px', top: (TITLE_HEIGHT - BORDER) + 'px',
                                  width: clientWidth + 'px', height: clientHeight + 'px' });
    client.tabIndex = -1;
    const canvas = element('canvas', 'picture', client);
    canvas.width = clientWidth;
    canvas.height = clientHeight;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.fillStyle = '#fff';
    context.fillRect(0, 0, clientWidth, clientHeight);
    frame.addEventListener('mousedown', (e) => {
      const inControl = e.target.closest('button, input, .menubar');
      if (!inControl) { e.preventDefault(); page.focusWindow(id); } else { setActive(id); }
    }, true);
    page.windows.set(id, { frame, client, canvas, context, controls: new Map(), menubar: null });
    return id;
  };

  page.closeWindow = function (id) {
    const w = page.windows.get(id);
    if (!w) return;
    w.frame.remove();
    page.windows.delete(id);
    if (page.focused === id) page.focused = 0;
  };

  function setActive(id) {
    page.focused = id;
    for (const [other, w] of page.windows) w.frame.classList.toggle('active', other === id);
  }

  // The window takes the keys: none of its controls holds them.
  page.focusWindow = function (id) {
    const w = page.windows.get(id);
    if (!w) return;
    setActive(id);
    w.client.focus({ preventScroll: true });
  };

  // --- Menus --------------------------------------------------------------------------

  function closeMenus() {
    for (const open of document.querySelectorAll('.dropdown')) open.hidden = true;
  }
  document.addEventListener('mousedown', (e) => {
    if (!e.target.closest('.menubar')) closeMenus();
  });

  page.clearMenus = function (id) {
    const w = page.windows.get(id);
    if (!w) return;
    if (w.menubar) w.menubar.remove();
    w.menubar = element('div', 'menubar', w.client);
  };

  page.addMenu = function (id, title) {
    const w = page.windows.get(id);
    if (!w) return;
    const menu = element('div', 'menu', w.menubar);
    const label = element('span', 'menutitle', menu);
    label.textContent = title.replace(/&/g, '');
    const dropdown = element('div', 'dropdown', menu);
    dropdown.hidden = true;
    label.addEventListener('mousedown', (e) => {
      e.preventDefault();
      const wasHidden = dropdown.hidden;
      closeMenus();
      dropdown.hidden = !wasHidden;
    });
    w.lastMenu = dropdown;
  };

  page.addMenuItem = function (id, text, itemId) {
    const w = page.windows.get(id);
    if (!w || !w.lastMenu) return;
    const item = element('div', 'item', w.lastMenu);
    item.textContent = text.replace(/&/g, '');
    item.dataset.id = itemId;
    item.addEventListener('mousedown', (e) => { e.preventDefault(); });
    item.addEventListener('click', () => { closeMenus(); post(id, EVENT.MenuPick, itemId); });
  };

  // --- Buttons and fields -------------------------------------------------------------

  const measure = document.createElement('canvas').getContext('2d');

  page.addControl = function (id, isField, label, controlId, x, y, width, height) {
    const w = page.windows.get(id);
    if (!w) return;
    const control = element(isField ? 'input' : 'button', isField ? 'field' : 'button', w.client);
    control.dataset.id = controlId;
    Object.assign(control.style, { left: x + 'px', top: y + 'px', width: width + 'px',
                                   height: height + 'px' });
    if (isField) {
      control.type = 'text';
      control.spellcheck = false;
      control.autocomplete = 'off';
      // Typing stops when the field is full: no horizontal scrolling.
      control.addEventListener('beforeinput', (e) => {
        if (!e.data) return;
        const start = control.selectionStart, end = control.selectionEnd;
        const next = control.value.slice(0, start) + e.data + control.value.slice(end);
        measure.font = getComputedStyle(control).font;
        if (measure.measureText(next).width > width - 8) e.preventDefault();
      });
      control.addEventListener('input', () => post(id, EVENT.Control, controlId));
      control.addEventListener('focus', () => { setActive(id); post(id, EVENT.Control, controlId); });
      control.addEventListener('blur', () => post(id, EVENT.Control, controlId));
    } else {
      control.textContent = label.replace(/&/g, '');
      control.addEventListener('click', () => post(id, EVENT.Control, controlId));
    }
    w.controls.set(controlId, control);
  };

  page.fieldText = function (id, controlId) {
    const w = page.windows.get(id);
    const control = w && w.controls.get(controlId);
    return control && control.tagName === 'INPUT' ? control.value : '';
  };

  // --- The keyboard and the clipboard -------------------------------------------------

  // Keys that type a control character type its code.
  const TYPED = { Enter: 13, Backspace: 8, Tab: 9, Escape: 27 };

  function keysGoToWindow(e) {
    return page.focused !== 0 && page.windows.has(page.focused) &&
      !(e.target instanceof HTMLInputElement) && !(e.target instanceof HTMLButtonElement) &&
      !e.target.closest('#files, #dialog');
  }

  document.addEventListener('keydown', (e) => {
    if (!keysGoToWindow(e)) return;
    const ctrl = e.ctrlKey || e.metaKey;
    // Ctrl+V and Shift+Insert paste: the browser sends the clipboard's text.
    if ((ctrl && e.key.toLowerCase() === 'v') || (e.shiftKey && e.key === 'Insert')) return;
    e.preventDefault();
    const win = page.focused;
    post(win, EVENT.KeyDown, e.keyCode);
    let c = -1;
    if (e.key in TYPED) c = TYPED[e.key];
    else if (e.key.length === 1 && !ctrl && !e.altKey) c = e.key.charCodeAt(0);
    else if (e.key.length === 1 && ctrl && /[a-z]/i.test(e.key)) c = e.key.toUpperCase().charCodeAt(0) - 64;
    if (c >= 0 && c < 256) post(win, EVENT.Char, c);
  });

  document.addEventListener('paste', (e) => {
    if (!keysGoToWindow(e)) return;
    e.preventDefault();
    page.clipboard = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    post(page.focused, EVENT.Paste, 0);
  });

  // --- Drawing ------------------------------------------------------------------------

  function colour(rgb) {
    return '#' + (rgb & 0xffffff).toString(16).padStart(6, '0');
  }

  // One character's cell, drawn once for each character and colour, and
  // copied from then on.
  function glyph(c, rgb) {
    const key = rgb * 256 + c.charCodeAt(0);
    let g = page.glyphs.get(key);
    if (g) return g;
    g = document.createElement('canvas');
    g.width = GLYPH_WIDTH;
    g.height = GLYPH_HEIGHT;
    const context = g.getContext('2d');
    context.fillStyle = '#fff';
    context.fillRect(0, 0, GLYPH_WIDTH, GLYPH_HEIGHT);
    context.fillStyle = colour(rgb);
    context.font = FONT;
    context.textBaseline = 'top';
    context.fillText(c, 0, 0, GLYPH_WIDTH);
    page.glyphs.set(key, g);
    return g;
  }
  page.glyph = glyph;
  page.advance = (c) => (c === ' ' ? BLANK_WIDTH : GLYPH_WIDTH);

  page.drawText = function (id, x, y, text, rgb) {
    const w = page.windows.get(id);
    if (!w) return;
    for (const c of text) {
      if (c === ' ') {
        w.context.fillStyle = '#fff';
        w.context.fillRect(x, y, BLANK_WIDTH, GLYPH_HEIGHT);
      } else {
        w.context.drawImage(glyph(c, rgb), x, y);
      }
      x += page.advance(c);
    }
  };

  page.fillWhite = function (id, x, y, width, height) {
    const w = page.windows.get(id);
    if (!w) return;
    w.context.fillStyle = '#fff';
    w.context.fillRect(x, y, width, height);
  };

  // --- Sound --------------------------------------------------------------------------

  let audio = null;
  page.playSound = function (name) {
    try {
      const path = name.startsWith('/') ? name : WORK + '/' + name;
      if (!FS.analyzePath(path).exists) return; // silence, as on the desktop
      const bytes = FS.readFile(path);
      audio = audio || new AudioContext();
      audio.decodeAudioData(bytes.slice().buffer).then((buffer) => {
        const source = audio.createBufferSource();
        source.buffer = buffer;
        source.connect(audio.destination);
        source.start();
      }, () => {});
    } catch (e) {
      // No sound device, or a file that is no sound: silence.
    }
  };

  // --- The failure box ----------------------------------------------------------------

  // The same choices as on the desktop: the first button (Retry), the other
  // (whatever gives up), or neither: Escape, or the box's close box.
  page.ask = function (message, giveUp, retry, wakeUp) {
    const dialog = document.getElementById('dialog');
    document.getElementById('dialog-message').textContent = message;
    const first = document.getElementById('dialog-retry');
    const other = document.getElementById('dialog-give-up');
    first.textContent = retry;
    other.textContent = giveUp;
    const answer = (choice) => {
      first.onclick = other.onclick = dialog.oncancel = null;
      document.getElementById('dialog-close').onclick = null;
      dialog.close();
      setTimeout(() => wakeUp(choice), 0);
    };
    first.onclick = () => answer(0);
    other.onclick = () => answer(1);
    document.getElementById('dialog-close').onclick = () => answer(2);
    dialog.oncancel = (e) => { e.preventDefault(); answer(2); };
    dialog.showModal();
    first.focus();
  };

  // --- Files kept in this browser -----------------------------------------------------

  // Each file of the working directory that is the operator's (not a link
  // to the program library) is kept in IndexedDB under its name; the page
  // puts them back before the machine starts.
  const store = {
    db: null,
    kept: new Map(), // name -> what was last kept: size and time
    failed: new Set(),
  };
  page.store = store;

  function openStore() {
    return new Promise((resolve, reject) => {
      if (!('indexedDB' in window)) { reject(new Error('this browser keeps no files')); return; }
      const request = indexedDB.open('h112', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('files');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  function transaction(mode, work) {
    return new Promise((resolve, reject) => {
      const t = store.db.transaction('files', mode);
      const result = work(t.objectStore('files'));
      t.oncomplete = () => resolve(result && result.result);
      t.onerror = () => reject(t.error);
      t.onabort = () => reject(t.error || new Error('the browser refused to keep the file'));
    });
  }

  function operatorsFiles() {
    const files = new Map();
    for (const name of FS.readdir(WORK)) {
      if (name === '.' || name === '..') continue;
      const st = FS.lstat(WORK + '/' + name);
      if (FS.isFile(st.mode)) files.set(name, { size: st.size, mtime: +st.mtime });
    }
    return files;
  }

  // Keeps what changed since the last time; a file the browser refused
  // (its storage is full) stays in the page and is tried again.
  async function keepFiles() {
    if (store.db === null || store.keeping) return;
    store.keeping = true;
    try {
      const now = operatorsFiles();
      for (const [name, st] of now) {
        const last = store.kept.get(name);
        if (last && last.size === st.size && last.mtime === st.mtime) continue;
        const bytes = FS.readFile(WORK + '/' + name);
        try {
          await transaction('readwrite', (files) => files.put(bytes, name));
          store.kept.set(name, st);
          if (store.failed.delete(name) && store.failed.size === 0) {
            showNote('Every file is kept in this browser again.', false);
          }
        } catch (error) {
          store.failed.add(name);
          showNote('This browser did not keep ' + name + ' (' + (error && error.name === 'QuotaExceededError'
            ? 'its storage is full' : String(error && error.message || error)) +
            '). The machine still has it: download it from Files to keep a copy.', true);
        }
      }
      for (const name of [...store.kept.keys()]) {
        if (now.has(name)) continue;
        await transaction('readwrite', (files) => files.delete(name));
        store.kept.delete(name);
      }
    } finally {
      store.keeping = false;
      refreshFiles();
    }
  }
  page.keepFiles = keepFiles;

  page.filesChanged = function (text) {
    if (text) showNote(text, false);
    keepFiles();
  };

  // Before the machine starts: the kept files into the working directory.
  async function restoreFiles() {
    FS.mkdirTree(WORK);
    try {
      store.db = await openStore();
      const names = await transaction('readonly', (files) => files.getAllKeys());
      for (const name of names) {
        const bytes = await transaction('readonly', (files) => files.get(name));
        if (!(bytes instanceof Uint8Array)) continue;
        FS.writeFile(WORK + '/' + name, bytes);
        const st = FS.lstat(WORK + '/' + name);
        store.kept.set(name, { size: st.size, mtime: +st.mtime });
      }
    } catch (error) {
      store.db = null;
      showNote('This browser keeps no files for the machine (' + (error && error.message || error) +
        '): what it saves lasts until the page is closed.', true);
    }
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    addRunDependency('h112-files');
    restoreFiles().finally(() => {
      removeRunDependency('h112-files');
      setInterval(keepFiles, KEEP_EVERY_MS);
    });
  });
  window.addEventListener('pagehide', () => { keepFiles(); });

  // --- The Files panel: upload and download ---------------------------------------------

  const filesPanel = document.getElementById('files');
  const fileList = document.getElementById('file-list');

  function download(name) {
    let bytes;
    try {
      bytes = FS.readFile(WORK + '/' + name);
    } catch (e) {
      showNote(name + ' cannot be read: ' + e, true);
      return;
    }
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }
  page.download = download;

  function refreshFiles() {
    if (filesPanel.hidden || typeof FS === 'undefined' || !FS.analyzePath(WORK).exists) return;
    fileList.textContent = '';
    for (const name of FS.readdir(WORK).sort()) {
      if (name === '.' || name === '..') continue;
      const path = WORK + '/' + name;
      const linked = FS.isLink(FS.lstat(path).mode);
      const row = element('li', '', fileList);
      const label = element('span', 'name', row);
      label.textContent = name + (linked ? ' (program library)' : '') +
        (store.failed.has(name) ? ' (not kept)' : '');
      const get = element('button', 'download', row);
      get.textContent = 'Download';
      get.dataset.name = name;
      get.addEventListener('click', () => download(name));
    }
  }

  document.getElementById('files-button').addEventListener('click', () => {
    filesPanel.hidden = !filesPanel.hidden;
    refreshFiles();
  });

  // A word file is text that holds numbers (the machine reads it leniently:
  // whatever is no number separates numbers, so notes may stand between
  // them); a file with the control bytes of a binary file, or without a
  // single digit, is none.
  function isWordFile(bytes) {
    let digits = 0;
    for (const b of bytes) {
      if (b >= 0x30 && b <= 0x39) ++digits;
      else if (b < 0x20 && b !== 0x09 && b !== 0x0a && b !== 0x0c && b !== 0x0d) return false;
      else if (b === 0x7f) return false;
    }
    return digits > 0;
  }

  async function upload(file) {
    const name = file.name;
    if (!/^[A-Za-z0-9._-]{1,64}$/.test(name) || name.startsWith('.')) {
      showNote(name + ' was not taken: a name of letters, digits, dots, dashes and underscores is needed.', true);
      return;
    }
    if (file.size > LARGEST_UPLOAD) {
      showNote(name + ' was not taken: it is larger than 32 MiB, which no tape or memory image is.', true);
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (!isWordFile(bytes)) {
      showNote(name + ' was not taken: it is not a word file (text of numbers; this one has the bytes of a binary file, or no number at all).', true);
      return;
    }
    const path = WORK + '/' + name;
    try {
      if (FS.analyzePath(path).exists && FS.isLink(FS.lstat(path).mode)) FS.unlink(path);
      FS.writeFile(path, bytes);
    } catch (e) {
      showNote(name + ' was not taken: ' + e, true);
      return;
    }
    showNote(name === 'mainmem.112'
      ? 'mainmem.112 uploaded: the machine reads it when it starts (reload the page; a Close first would save over it).'
      : name + ' uploaded: LOAD it by name in the Cassette window.', false);
    await keepFiles();
  }
  page.upload = upload;

  document.getElementById('upload').addEventListener('change', (e) => {
    for (const file of e.target.files) upload(file);
    e.target.value = '';
  });
})();
