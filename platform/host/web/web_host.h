// The browser host: video memory painted on a canvas through the pixel
// renderer, keys from the page, time from performance.now(), the speaker
// through Web Audio. Built with emscripten only; every wait yields to the
// browser through Asyncify.
#pragma once
#include <functional>
#include <string>

#include "platform/host/host.h"

namespace host {

// Runs the program over the page's host, or over something between (a
// recorder) when it is given.
using WebRunner = std::function<int(Host& page, std::string* message)>;

// Runs the program in the page and tells the page when it has ended;
// returns its exit status.
int RunInBrowser(int (*program)(), const WebRunner& run = {});

}  // namespace host
