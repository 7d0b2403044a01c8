// Files of fixed-size records in the data folder (the current directory
// unless another is chosen): found by name regardless of letter case, read
// whole, replaced atomically, and locked against each other's saves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Error numbers of the run-time I/O error report, in the DOS numbering.
enum FileErrorNumber : int {
  FileOk = 0,
  FileNotFound = 2,
  PathNotFound = 3,
  FileAccessDenied = 5,
  // The score list's lock could not be had: it was held by another all
  // the while (a lock violation), or it cannot be made here at all (a
  // sharing violation: the lock file's name is taken by a link or a
  // folder, on a file system without locks).
  LockUnusable = 32,
  LockBusy = 33,
  DiskReadError = 100,
  DiskWriteError = 101,
};

// The folder that holds the current run's record files; empty is the
// current directory.
// False, with a one-line reason in *problem, when dir does not exist or is
// not a folder (the choice is then unchanged). The reason names dir as it
// is: whoever shows it escapes it for a terminal.
bool SetDataDirectory(std::string_view dir, std::string* problem);
const std::string& DataDirectory();
// A file name of the data folder as a path to open: "DIR/NAME", or NAME.
std::string DataPath(std::string_view name);

// The name of the regular file in the data folder whose name equals
// name when letter case is ignored: name itself when that exists, else the
// first match in byte order; empty when there is none.
std::string FindFileIgnoringCase(std::string_view name);

// Reads at most maxBytes of a file into buffer; *size is the number read,
// *more tells whether the file holds further bytes. Returns FileOk or an
// error number.
int ReadFileBytes(const std::string& name, uint8_t* buffer, size_t maxBytes, size_t* size, bool* more);

// Replaces (or creates) the file with the bytes: they are written to a
// temporary file in the same directory, flushed to disk and renamed over the
// old one, so the file is always either the old or the new one. An existing
// file keeps its permissions; a read-only one is not replaced (access
// denied). Returns FileOk or an error number.
int ReplaceFileBytes(const std::string& name, const uint8_t* bytes, size_t size);

// An advisory lock, respected by every program that saves the file, held
// from construction to destruction: what is read, changed and replaced
// under it cannot be undone by another save meanwhile. It is the lock of
// the data folder itself, which nobody can put a link or a folder in the
// place of, and of a lock file ".NAME.lock" next to the file (the file is
// renamed over on every save, so it cannot carry the lock), which the last
// holder removes; on a file system that cannot lock a folder the lock file
// alone does. It waits at most LockWaitMs() of real time for another
// holder; when it is not had, nothing may be saved under it (Error() says
// why). A folder nobody can write to needs no lock: no save can change it.
class RecordFileLock {
 public:
  explicit RecordFileLock(std::string_view name);
  ~RecordFileLock();
  RecordFileLock(const RecordFileLock&) = delete;
  RecordFileLock& operator=(const RecordFileLock&) = delete;
  bool Held() const { return error_ == FileOk; }
  int Error() const { return error_; }  // FileOk, LockBusy or LockUnusable

 private:
  // The platform's own taking and giving back (record_file_lock_*.cpp).
  int Take(std::string_view name, int waitMs);
  void Give();

  int error_ = FileOk;
  bool taken_ = false;  // false for a replay's answer: nothing to give back
  int folderFd_ = -1;
  int fd_ = -1;
  std::string path_;
};

// How long a lock is waited for: 10 s, or WEEG_LOCK_WAIT_MS (for tests).
int LockWaitMs();

// For tests: called when the temporary file is complete, just before the
// rename; when it returns false the replacement fails there with a write
// error. nullptr removes the hook.
using BeforeRenameHook = bool (*)();
void SetBeforeRenameHook(BeforeRenameHook hook);

// Where a journal sits: when set, the three calls above go to it instead (a
// recording passes them on and notes the answers, a replay answers from its
// journal and writes nothing); its own calls reach the file system.
struct RecordFileInterceptor {
  std::string (*find)(std::string_view name);
  int (*read)(const std::string& name, uint8_t* buffer, size_t maxBytes, size_t* size, bool* more);
  int (*replace)(const std::string& name, const uint8_t* bytes, size_t size);
  // A replay's answer to a RecordFileLock (FileOk or why it was not had),
  // which then touches no folder; nullptr: the lock is taken.
  int (*answerLock)();
  // Told what a lock that was taken came to.
  void (*noteLock)(int error);
};
// The current run's; context is for the interceptor's calls to ask for.
void SetRecordFileInterceptor(const RecordFileInterceptor* interceptor, void* context = nullptr);
void* RecordFileInterceptorContext();
