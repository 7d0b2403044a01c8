#include "platform/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/run.h"

namespace {

BeforeRenameHook beforeRename = nullptr;
// The run's files: its folder, and the journal between the program and them.
struct RunFiles {
  const RecordFileInterceptor* interceptor = nullptr;
  void* context = nullptr;
  bool intercepting = false;  // inside the interceptor: the file system's own
  std::string dataDirectory;  // the run's folder of record files
};

RunFiles& TheseFiles() { return CurrentRun().Get<RunFiles>(); }

// The interceptor, unless its own calls are asking.
const RecordFileInterceptor* Interceptor() {
  const RunFiles& in = TheseFiles();
  return in.intercepting ? nullptr : in.interceptor;
}

// The interceptor's call, with the file system's own for its nested calls.
template <typename Call>
auto Intercepted(Call call) {
  RunFiles& in = TheseFiles();
  in.intercepting = true;
  struct Back {
    RunFiles& in;
    ~Back() { in.intercepting = false; }
  } back{in};
  return call(*in.interceptor);
}

int ErrorNumber(int err, int fallback) {
  switch (err) {
    case ENOENT:
      return FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return FileAccessDenied;
    default:
      return fallback;
  }
}

// Folds ASCII letters only, whatever the locale; other bytes of a name must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool IsRegularFile(const std::string& name) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts as one.
  return stat(DataPath(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Writes all bytes, resuming after interruptions and short writes.
bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of nothing sets no errno, and the caller makes its error number from errno.
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

ssize_t ReadSome(int fd, uint8_t* buffer, size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// A new file next to the one it replaces, under a name nobody can guess
// and so take first.
int CreateTemporary(const std::string& name, std::string* tempName) {
  std::string path = DataPath("." + name + ".XXXXXX.tmp");
  // The 4 is the length of ".tmp", which must follow the six X's that are filled in place.
  const int fd = mkostemps(path.data(), 4, O_CLOEXEC);
  // Keeps the bare name, since DataPath adds the folder again later. The dot in front, the seven
  // characters of ".XXXXXX" and the four of ".tmp" make the 12 added to the name's length.
  if (fd >= 0) *tempName = path.substr(path.size() - name.size() - 12);
  return fd;
}

mode_t CurrentUmask() {
  // The mask can be read only by setting it, so it is put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

bool SetDataDirectory(std::string_view dir, std::string* problem) {
  std::string& dataDirectory = TheseFiles().dataDirectory;
  if (dir.empty()) {
    dataDirectory.clear();
    return true;
  }
  const std::string path(dir);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    const int err = errno;
    *problem = "score-list folder '" + path + "' " +
               (err == ENOENT    ? std::string("does not exist")
                : err == ENOTDIR ? std::string("is not a folder")
                                 : "cannot be used: " + std::string(std::strerror(err)));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *problem = "score-list folder '" + path + "' is not a folder";
    return false;
  }
  dataDirectory = path;
  return true;
}

const std::string& DataDirectory() { return TheseFiles().dataDirectory; }

std::string DataPath(std::string_view name) {
  const std::string& dataDirectory = DataDirectory();
  if (dataDirectory.empty()) return std::string(name);
  if (dataDirectory.back() == '/') return dataDirectory + std::string(name);
  return dataDirectory + "/" + std::string(name);
}

std::string FindFileIgnoringCase(std::string_view name) {
  if (Interceptor() != nullptr) return Intercepted([&](auto& i) { return i.find(name); });
  std::string exact(name);
  if (IsRegularFile(exact)) return exact;
  const std::string& dataDirectory = DataDirectory();
  DIR* dir = opendir(dataDirectory.empty() ? "." : dataDirectory.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (!SameIgnoringCase(candidate, name) || !IsRegularFile(candidate)) continue;
    if (best.empty() || candidate < best) best = candidate;
  }
  closedir(dir);
  return best;
}

int ReadFileBytes(const std::string& name, uint8_t* buffer, size_t maxBytes, size_t* size, bool* more) {
  if (Interceptor() != nullptr) return Intercepted([&](auto& i) { return i.read(name, buffer, maxBytes, size, more); });
  *size = 0;
  *more = false;
  const int fd = open(DataPath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrorNumber(errno, DiskReadError);
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    return ErrorNumber(err, DiskReadError);
  }
  while (*size < maxBytes) {
    const ssize_t n = ReadSome(fd, buffer + *size, maxBytes - *size);
    if (n < 0) {
      const int err = errno;
      close(fd);
      return ErrorNumber(err, DiskReadError);
    }
    if (n == 0) break;
    *size += static_cast<size_t>(n);
  }
  if (*size == maxBytes) {
    uint8_t extra = 0;
    *more = ReadSome(fd, &extra, 1) > 0;
  }
  close(fd);
  return FileOk;
}

int ReplaceFileBytes(const std::string& name, const uint8_t* bytes, size_t size) {
  if (Interceptor() != nullptr) return Intercepted([&](auto& i) { return i.replace(name, bytes, size); });
  // A read-only file is refused as a rewrite in place would refuse it; the
  // rename would otherwise replace it regardless.
  const std::string path = DataPath(name);
  struct stat target {};
  if (stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
      ((target.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0)) {
    return FileAccessDenied;
  }
  std::string tempName;
  const int fd = CreateTemporary(name, &tempName);
  if (fd < 0) return ErrorNumber(errno, DiskWriteError);
  const auto fail = [&](int err, bool open) {
    if (open) close(fd);
    unlink(DataPath(tempName).c_str());
    return ErrorNumber(err, DiskWriteError);
  };
  // The temporary file is the owner's alone; the list gets the old file's
  // permissions, or a new file's.
  struct stat old {};
  // A umask that takes even the owner's reading and writing away (the
  // browser's file system reports 0777) would leave a list nobody can read
  // back: the owner keeps those.
  const mode_t mode =
      stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777 : (0666 & ~CurrentUmask()) | 0600;
  if (fchmod(fd, mode) != 0) return fail(errno, true);
  if (!WriteAll(fd, bytes, size) || fsync(fd) != 0) return fail(errno, true);
  if (close(fd) != 0) return fail(errno, false);
  if (beforeRename != nullptr && !beforeRename()) return fail(EIO, false);
  if (rename(DataPath(tempName).c_str(), path.c_str()) != 0) return fail(errno, false);
  // The rename itself lasts only once the directory is on disk; file systems
  // that cannot sync a directory are no reason to fail.
  const std::string& dataDirectory = DataDirectory();
  const int dir = open(dataDirectory.empty() ? "." : dataDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return FileOk;
}

RecordFileLock::RecordFileLock(std::string_view name) {
  const RecordFileInterceptor* interceptor = TheseFiles().interceptor;
  if (interceptor != nullptr && interceptor->answerLock != nullptr) {
    error_ = interceptor->answerLock();
    return;
  }
  error_ = Take(name, LockWaitMs());
  taken_ = true;
  if (interceptor != nullptr && interceptor->noteLock != nullptr) interceptor->noteLock(error_);
}

RecordFileLock::~RecordFileLock() {
  if (taken_) Give();
}

int LockWaitMs() {
  constexpr int DefaultMs = 10000;
  const char* text = std::getenv("WEEG_LOCK_WAIT_MS");
  if (text == nullptr || *text == 0) return DefaultMs;
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  // The whole text must be a number from 0 to 10000: "250" gives 250, while "250ms", "-1" and
  // "20000" give the default.
  return *end == 0 && ms >= 0 && ms <= DefaultMs ? static_cast<int>(ms) : DefaultMs;
}

void SetBeforeRenameHook(BeforeRenameHook hook) { beforeRename = hook; }

void SetRecordFileInterceptor(const RecordFileInterceptor* interceptor, void* context) {
  RunFiles& in = TheseFiles();
  in.interceptor = interceptor;
  in.context = context;
}

void* RecordFileInterceptorContext() { return TheseFiles().context; }
