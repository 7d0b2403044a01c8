// The class server's store acknowledges a pupil's lines only once they are
// synced: the SQLite file layer counts its syncs, and each acknowledgement
// must come after one that followed its request.
#include <gtest/gtest.h>

#include <atomic>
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

  StoreFixture() {
    dir = std::filesystem::temp_directory_path() / ("weegklas-sync-" + std::to_string(getpid()));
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
    const uint64_t before = klas::SqliteSyncs().wal;
    const klas::IntakeResult r = f.store->Intake(f.pupil, session, 5 + i, {"k 100 13"});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.acked, 5 + i);
    EXPECT_GT(klas::SqliteSyncs().wal, before) << "request " << i << " was acknowledged unsynced";
  }
}

}  // namespace
