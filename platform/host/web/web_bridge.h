// The page's side of the browser host (web_bridge.js). Times are the
// program's milliseconds: performance.now() from the start, standing still
// while the tab is hidden.
#pragma once
#include <cstdint>

extern "C" {
double weeg_web_now_ms();
double weeg_web_time_of_day_ms();
// Returns once the program's time reaches deadlineMs (< 0: never) or, with
// wakeOnKey, once a key is queued; yields to the browser meanwhile.
void weeg_web_wait(double deadlineMs, int wakeOnKey);
// Yields to the browser once without waiting for time to pass.
void weeg_web_yield();
int weeg_web_key_count();
int weeg_web_take_key();
// The renderer's image changed in pixel rows first..last.
void weeg_web_paint(const uint8_t* rgba, int firstRow, int lastRow);
// Blink or cursor must be redrawn at the program's time atMs (< 0: never).
void weeg_web_blink_at(double atMs);
// Speaker changes for the audio pump; the bell.
void weeg_web_sound_changed();
void weeg_web_bell();
// Text for the screen readers' live region (UTF-8 lines, '\n' between).
void weeg_web_announce(const char* text);
// The keys the coming waits take: 32 bytes, code c in bit c % 8 of byte
// c / 8; typing 0 a choice, 1 a number, 2 a name.
void weeg_web_offer_keys(const uint8_t* bits, int typing);
void weeg_web_ended(int status, const char* message);
// An exercise or a game began (1) or is over (0): leaving the page then
// loses it.
void weeg_web_running(int running);
// The score list's lock across tabs: taken with the stored files re-read
// from the browser's storage; released once they are stored back. Returns
// 1 when it is held (the files read in again), 0 when it could not be had
// within timeoutMs of real time (nothing to release then).
int weeg_web_lock_files(int timeoutMs);
void weeg_web_unlock_files();
// One line of the session's journal (no newline), in order.
void weeg_web_journal_line(const char* line);
}
