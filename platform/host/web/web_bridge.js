// The browser host's imports: thin calls into the page (web/weeg-page.js),
// which owns the clock, the keys, the canvas, the sound and the storage.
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
  weeg_web_ended: function (status, message) {
    Module.weegPage.ended(status, UTF8ToString(message));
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
