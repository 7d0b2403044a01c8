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
  DiskReadError = 100,
  DiskWriteError = 101,
};

// The folder that holds the record files; empty is the current directory.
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
// under it cannot be undone by another save meanwhile. It is a lock file
// ".NAME.lock" next to the file (the file itself is renamed over on every
// save, so it cannot carry the lock); the last holder removes it. Waits as
// long as another holds it. Where no lock file can be made (a read-only
// folder, which no save can write to either), it holds nothing.
class RecordFileLock {
 public:
  explicit RecordFileLock(std::string_view name);
  ~RecordFileLock();
  RecordFileLock(const RecordFileLock&) = delete;
  RecordFileLock& operator=(const RecordFileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
};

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
  bool locksHoldNothing;  // a RecordFileLock then neither makes nor waits for a lock file
};
void SetRecordFileInterceptor(const RecordFileInterceptor* interceptor);
