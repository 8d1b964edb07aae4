// The page's side of the web backend (platform/web/web_platform.cpp): each
// function hands its work to the page (Module.page, platform/web/site/page.js).
// The four that sleep give the browser its turns from inside the program's
// one long call; the build lists them as Asyncify's imports.

mergeInto(LibraryManager.library, {
  $h112_text: function (ptr, length) {
    return UTF8ToString(ptr, length);
  },
  $h112_allocated: function (text) {
    var size = lengthBytesUTF8(text) + 1;
    var ptr = _malloc(size);
    stringToUTF8(text, ptr, size);
    return ptr;
  },

  h112web_open_window__deps: ['$h112_text'],
  h112web_open_window: function (caption, length, x, y, width, height) {
    return Module.page.openWindow(h112_text(caption, length), x, y, width, height);
  },
  h112web_close_window: function (window) {
    Module.page.closeWindow(window);
  },
  h112web_clear_menus: function (window) {
    Module.page.clearMenus(window);
  },
  h112web_add_menu__deps: ['$h112_text'],
  h112web_add_menu: function (window, title, length) {
    Module.page.addMenu(window, h112_text(title, length));
  },
  h112web_add_menu_item__deps: ['$h112_text'],
  h112web_add_menu_item: function (window, text, length, id) {
    Module.page.addMenuItem(window, h112_text(text, length), id);
  },
  h112web_add_control__deps: ['$h112_text'],
  h112web_add_control: function (window, isField, label, length, id, x, y, width, height) {
    Module.page.addControl(window, isField !== 0, h112_text(label, length), id, x, y, width,
                           height);
  },
  h112web_field_text__deps: ['$h112_allocated', 'malloc'],
  h112web_field_text: function (window, id) {
    return h112_allocated(Module.page.fieldText(window, id));
  },
  h112web_set_focus: function (window) {
    Module.page.focusWindow(window);
  },
  h112web_clipboard_text__deps: ['$h112_allocated', 'malloc'],
  h112web_clipboard_text: function () {
    return h112_allocated(Module.page.clipboard);
  },
  h112web_draw_text__deps: ['$h112_text'],
  h112web_draw_text: function (window, x, y, text, length, rgb) {
    Module.page.drawText(window, x, y, h112_text(text, length), rgb);
  },
  h112web_fill_white: function (window, x, y, width, height) {
    Module.page.fillWhite(window, x, y, width, height);
  },
  h112web_take_events: function (into, capacity) {
    var queue = Module.page.queue;
    var n = Math.min(capacity, queue.length);
    for (var i = 0; i < n; ++i) {
      var e = queue.shift();
      HEAP32[(into >> 2) + i * 3] = e[0];
      HEAP32[(into >> 2) + i * 3 + 1] = e[1];
      HEAP32[(into >> 2) + i * 3 + 2] = e[2];
    }
    return n;
  },
  h112web_pending: function () {
    return Module.page.queue.length;
  },
  h112web_now_ms: function () {
    return performance.now();
  },
  h112web_wait: function (limit) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.waitForEvent(limit, wakeUp);
    });
  },
  h112web_turn: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.turn(wakeUp);
    });
  },
  h112web_sleep: function (length) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.sleep(length, wakeUp);
    });
  },
  h112web_play_sound__deps: ['$h112_text'],
  h112web_play_sound: function (name, length) {
    Module.page.playSound(h112_text(name, length));
  },
  h112web_ask__deps: ['$h112_text'],
  h112web_ask: function (message, messageLength, giveUp, giveUpLength, retry, retryLength) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.ask(h112_text(message, messageLength), h112_text(giveUp, giveUpLength),
                      h112_text(retry, retryLength), wakeUp);
    });
  },
  h112web_files_changed__deps: ['$h112_text'],
  h112web_files_changed: function (note, length) {
    Module.page.filesChanged(h112_text(note, length));
  },
});
