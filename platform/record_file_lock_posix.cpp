// The score list's lock on a POSIX file system: flock on the data folder and
// on a lock file beside the list, each waited for until one deadline.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/record_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// One flock waited for on a thread of its own, so that the wait can end at
// a deadline while the kernel still queues it fairly (and shows it queued).
struct Attempt {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool abandoned = false;
  int result = 0;
};

void WaitOnThread(const std::shared_ptr<Attempt>& attempt, int fd) {
  int locked;
  do {
    locked = flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  const int result = locked == 0 ? 0 : errno;
  const std::lock_guard<std::mutex> guard(attempt->mutex);
  if (attempt->abandoned) {
    close(fd);  // had too late: given straight back
    return;
  }
  attempt->done = true;
  attempt->result = result;
  attempt->changed.notify_all();
}

// Polls instead, where no thread can be started.
int PollUntil(int fd, Clock::time_point deadline) {
  auto step = std::chrono::milliseconds(1);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    if (Clock::now() >= deadline) return EWOULDBLOCK;
    std::this_thread::sleep_for(step);
    step = std::min(step * 2, std::chrono::milliseconds(20));
  }
}

// 0 when fd is locked; EWOULDBLOCK when another still held it at the
// deadline: the descriptor then belongs to the waiting thread, which
// closes it; otherwise an errno (the file system has no such locks), with
// fd still the caller's.
int LockBefore(int fd, Clock::time_point deadline) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno != EWOULDBLOCK && errno != EINTR) return errno;
  auto attempt = std::make_shared<Attempt>();
  // The program's signals are for its own thread (the terminal's handlers).
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  bool started = true;
  try {
    std::thread(WaitOnThread, attempt, fd).detach();
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!started) {
    const int result = PollUntil(fd, deadline);
    if (result == EWOULDBLOCK) close(fd);
    return result;
  }
  std::unique_lock<std::mutex> guard(attempt->mutex);
  if (attempt->changed.wait_until(guard, deadline, [&] { return attempt->done; })) {
    return attempt->result == EWOULDBLOCK ? EIO : attempt->result;
  }
  attempt->abandoned = true;
  return EWOULDBLOCK;
}

bool SameFile(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

int RecordFileLock::Take(std::string_view name, int waitMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  const std::string folder = DataDirectory().empty() ? std::string(".") : DataDirectory();
  std::string lockName = ".";
  lockName.append(name).append(".lock");
  path_ = DataPath(lockName);

  // The folder first: a link or a folder put where the lock file goes
  // cannot undo this one.
  folderFd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ >= 0) {
    const int result = LockBefore(folderFd_, deadline);
    if (result == EWOULDBLOCK) {
      folderFd_ = -1;
      return LockBusy;
    }
    if (result != 0) {
      close(folderFd_);  // no folder locks here (NFS): the lock file alone
      folderFd_ = -1;
    }
  }
  // A holder removes the lock file before it lets go, so a lock won on a
  // file that is no longer the one under that name is given up and the new
  // one tried.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    // Another user's lock file may be read-only to us; flock locks it
    // exclusively through a read-only descriptor all the same.
    if (fd < 0 && errno == EACCES) fd = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) break;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      break;
    }
    const int result = LockBefore(fd, deadline);
    if (result == EWOULDBLOCK) {
      Give();
      return LockBusy;
    }
    if (result != 0) {
      close(fd);
      break;
    }
    if (SameFile(fd, path_)) {
      fd_ = fd;
      return FileOk;
    }
    close(fd);
  }
  // No lock file of ours: the folder's lock alone, or none where no save
  // can write anyway.
  if (folderFd_ >= 0 || access(folder.c_str(), W_OK) != 0) return FileOk;
  return LockUnusable;
}

void RecordFileLock::Give() {
  if (fd_ >= 0) {
    unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
  }
  if (folderFd_ >= 0) {
    close(folderFd_);
    folderFd_ = -1;
  }
}
