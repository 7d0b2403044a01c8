// Files of fixed-size records in the current directory: found by name
// regardless of letter case, read whole, and replaced atomically.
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

// The name of the regular file in the current directory whose name equals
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
};
void SetRecordFileInterceptor(const RecordFileInterceptor* interceptor);
