// The teacher's page in the browser: the program replays a pupil's journal
// on the page's canvas, the lines handed in by the page (WebWatchLines).
// Live (looking along): it follows the lines as they come and keeps up with
// the pupil. A past session: at a speed from 1x to 16x, paused, or moved
// to any moment (the replay runs again from the start in virtual time).
#pragma once

namespace host {

int WatchInBrowser(int (*program)(), bool live);

}  // namespace host
