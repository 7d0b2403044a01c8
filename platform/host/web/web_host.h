// The browser host: video memory painted on a canvas through the pixel
// renderer, keys from the page, time from performance.now(), the speaker
// through Web Audio. Built with emscripten only; every wait yields to the
// browser through Asyncify.
#pragma once

namespace host {

// The page's host itself, for a driver of its own (the teacher's replays).
class Host;
Host& BrowserHost();

// Runs the program in the page and tells the page when it has ended;
// returns its exit status.
int RunInBrowser(int (*program)());

}  // namespace host
