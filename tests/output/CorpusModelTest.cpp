// Every model and group the real lens files give is well formed.
#include <gtest/gtest.h>

#include "base/SysServices.h"
#include "tests/lens/LensTestUtil.h"
#include "tests/output/ModelCheck.h"
#include "zmxwrk/output/GroupWriter.h"
#include "zmxwrk/output/LnzWriter.h"

namespace zmx {
namespace {

// Each system read from a lens file is written out twice, by BuildLnz and by BuildGroup, and both
// texts go through the same checker with the wave and body counts taken from that system.
TEST(CorpusModels, EveryModelIsWellFormed) {
  if (!test::HaveShared("corpus/zmx") || !test::HaveShared("corpus/agf")) GTEST_SKIP() << "corpus not present";
  ResetProcessState();
  const std::string agf = test::SharedPath("corpus/agf/"), zmx = test::SharedPath("corpus/zmx/");
  LoadCatalogFolder(agf);
  const CatalogResolver catalogs = FolderCatalogs(agf);
  int models = 0;
  for (const DirEntry& e : Sys().FindFiles(zmx, "*.zm?")) {
    // ZmxSystems is process-wide, so it is released before each file to keep the loop below to
    // this file's systems.
    ReleaseSystems();
    // A file that yields no system is passed over, not failed.
    if (ReadZmxFile(zmx + e.name, catalogs, nullptr) <= 0) continue;
    for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
      // A system may have no wave list; it then counts as 0 waves.
      const int waves = s->FWaves ? s->FWaves->Count : 0, bodies = int(CountBodies(*s));
      EXPECT_EQ(test::CheckModelText(BuildLnz(*s, "M"), false, waves, bodies), "") << e.name << " " << s->FName;
      EXPECT_EQ(test::CheckModelText(BuildGroup(*s, "M"), true, waves, bodies), "") << e.name << " " << s->FName;
      ++models;
    }
  }
  // Without this floor the test would pass even if every file had been passed over.
  EXPECT_GT(models, 20);
  ResetProcessState();
}

}  // namespace
}  // namespace zmx
