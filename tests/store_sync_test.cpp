// The class server's store acknowledges a pupil's lines only once they are
// synced: the SQLite file layer counts its syncs, and each acknowledgement
// must come after one that followed its request.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/store/db.h"
#include "server/store/store.h"

namespace {

struct StoreFixture {
  std::filesystem::path dir;
  std::unique_ptr<klas::Store> store;
  klas::Who pupil;

  // The order matters: the class is added under the teacher's account name, the pupil under the
  // class id, and the login uses the code that adding the pupil returned.
  StoreFixture() {
    dir = std::filesystem::temp_directory_path() / ("weegklas-sync-" + std::to_string(getpid()));
    // The process id keeps parallel test processes apart, but a directory left by an earlier run
    // with the same id would bring old accounts along.
    std::filesystem::remove_all(dir);
    klas::StoreConfig config;
    config.dataDir = dir.string();
    store = std::make_unique<klas::Store>(config);
    store->AddAccount("Juf", "wachtwoord-juf", "teacher");
    const klas::ClassInfo c = store->AddClass("Juf", "K1");
    const auto added = store->AddPupils(c.id, {"Anna"});
    pupil = store->PupilLogin(added[0].code)->who;
  }
  ~StoreFixture() {
    // Members are destroyed only after this body, so without the reset the store would still exist
    // while its directory is deleted.
    store.reset();
    std::filesystem::remove_all(dir);
  }
  std::vector<std::string> Head() const {
    return {"weeg-journal 1 weeg", "start 36000000", "pupil Anna", "pupil-id " + pupil.pupilPublicId};
  }
};

TEST(StoreSync, EveryAcknowledgementFollowsASyncOfTheWal) {
  StoreFixture f;
  const std::string session = "0b5c1e2a-5d6f-4a1b-8c9d-0e1f2a3b4c5d";
  ASSERT_EQ(f.store->Intake(f.pupil, session, 1, f.Head()).acked, 4);
  for (int i = 0; i < 50; ++i) {
    // Read anew for each request, so that a sync done for an earlier one can't count for this one.
    const uint64_t before = klas::SqliteSyncs().wal;
    const klas::IntakeResult r = f.store->Intake(f.pupil, session, 5 + i, {"k 100 13"});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.acked, 5 + i);
    EXPECT_GT(klas::SqliteSyncs().wal, before) << "request " << i << " was acknowledged unsynced";
  }
}

// Requests that come in together are written in one transaction and one
// sync, and each is answered only after that sync.
TEST(StoreSync, RequestsTakenInTogetherShareASync) {
  StoreFixture f;
  constexpr int Sessions = 10, Lines = 20;
  std::vector<std::string> ids;
  for (int i = 0; i < Sessions; ++i) {
    // The suffix runs from 10 to 19, two digits each time, which keeps every id at the 36
    // characters of a UUID.
    ids.push_back("0b5c1e2a-5d6f-4a1b-8c9d-0e1f2a3b4c" + std::to_string(10 + i));
    ASSERT_EQ(f.store->Intake(f.pupil, ids.back(), 1, f.Head()).acked, 4);
  }
  std::mutex mutex;
  std::condition_variable allDone;
  int answered = 0, unsynced = 0, wrong = 0;
  // Taken after the heads are in, so their syncs stay out of the total compared at the end.
  const uint64_t start = klas::SqliteSyncs().wal;
  for (int n = 0; n < Lines; ++n) {
    for (int i = 0; i < Sessions; ++i) {
      // Copied into the callback, as is n, because the loop moves on before the answer need have
      // come. The counters are captured by reference, so the test may not leave before the last
      // answer.
      const uint64_t before = klas::SqliteSyncs().wal;
      f.store->IntakeAsync(f.pupil, ids[i], 5 + n, {"k 100 13"},
                           [&, before, n](const klas::IntakeResult& r, const std::exception_ptr& e) {
                             // Read before waiting for the mutex; a sync that finished during that
                             // wait would otherwise hide an early answer.
                             const uint64_t now = klas::SqliteSyncs().wal;
                             std::lock_guard lock(mutex);
                             if (now <= before) ++unsynced;
                             if (e || r.status != 200 || r.acked != 5 + n) ++wrong;
                             // Notifying under the lock keeps the waiting test from returning, and
                             // destroying allDone, while this call still uses it.
                             if (++answered == Sessions * Lines) allDone.notify_one();
                           });
    }
  }
  std::unique_lock lock(mutex);
  allDone.wait(lock, [&] { return answered == Sessions * Lines; });
  EXPECT_EQ(unsynced, 0);
  EXPECT_EQ(wrong, 0);
  // 200 requests must take fewer than 50 syncs; one sync per request would give at least 200.
  EXPECT_LT(klas::SqliteSyncs().wal - start, static_cast<uint64_t>(Sessions * Lines / 4));
  // Each journal holds the 4 head lines and 20 key lines, 24 in all.
  for (const std::string& id : ids) EXPECT_EQ(klas::SplitLines(*f.store->Journal(id)).size(), 4u + Lines);
}

}  // namespace
