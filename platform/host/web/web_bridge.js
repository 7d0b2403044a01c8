// The browser host's imports: thin calls into the page (Module.weegPage,
// see web/site/js/bridge.js), which owns the clock, the keys, the canvas, the
// sound and the storage.
// The waits unwind the program through Asyncify and rewind it when done.
mergeInto(LibraryManager.library, {
  weeg_web_now_ms: function () {
    return Module.weegPage.nowMs();
  },
  weeg_web_time_of_day_ms: function () {
    return Module.weegPage.timeOfDayMs();
  },
  weeg_web_wait: function (deadlineMs, wakeOnKey) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.weegPage.wait(deadlineMs, wakeOnKey !== 0, wakeUp);
    });
  },
  weeg_web_yield: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.weegPage.yieldOnce(wakeUp);
    });
  },
  weeg_web_key_count: function () {
    return Module.weegPage.keyCount();
  },
  weeg_web_take_key: function () {
    return Module.weegPage.takeKey();
  },
  weeg_web_paint: function (rgba, firstRow, lastRow) {
    Module.weegPage.paint(rgba, firstRow, lastRow);
  },
  weeg_web_blink_at: function (atMs) {
    Module.weegPage.blinkAt(atMs);
  },
  weeg_web_sound_changed: function () {
    Module.weegPage.soundChanged();
  },
  weeg_web_bell: function () {
    Module.weegPage.bell();
  },
  weeg_web_announce: function (text) {
    Module.weegPage.announce(UTF8ToString(text));
  },
  weeg_web_offer_keys: function (bits, typing) {
    Module.weegPage.offerKeys(HEAPU8.slice(bits, bits + 32), typing);
  },
  weeg_web_running: function (running) {
    Module.weegPage.running(running !== 0);
  },
  weeg_web_ended: function (status, message) {
    Module.weegPage.ended(status, UTF8ToString(message));
  },
  // Journal lines: the class server's side of the page (js/sync.js) numbers,
  // keeps and sends them; without it nobody listens.
  weeg_web_journal_line: function (line) {
    if (Module.weegJournalLine) Module.weegJournalLine(UTF8ToString(line));
  },
  weeg_web_lock_files: function (timeoutMs) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.weegPage.lockFiles(timeoutMs, wakeUp);
    });
  },
  weeg_web_unlock_files: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.weegPage.unlockFiles(wakeUp);
    });
  },
});
