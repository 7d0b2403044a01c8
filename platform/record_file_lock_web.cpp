// The score list's lock in the browser: the files live in the page's
// storage, which every tab of the page shares, so the lock is the page's
// own across tabs, taken with the files read in again from that storage
// and given back once they are stored there.
#include "platform/host/web/web_bridge.h"
#include "platform/record_file.h"

int RecordFileLock::Take(std::string_view, int waitMs) { return weeg_web_lock_files(waitMs) == 1 ? FileOk : LockBusy; }

void RecordFileLock::Give() {
  if (Held()) weeg_web_unlock_files();
}
