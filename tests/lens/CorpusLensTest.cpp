// Every real lens file of the corpus is read without a crash or a sanitizer
// report, with the real catalogs as the catalog folder.
#include <gtest/gtest.h>

#include <map>

#include "base/SysServices.h"
#include "tests/lens/LensTestUtil.h"

namespace zmx {
namespace {

TEST(CorpusLenses, EveryFileReads) {
  if (!test::HaveShared("corpus/zmx") || !test::HaveShared("corpus/agf")) GTEST_SKIP() << "corpus not present";
  ResetProcessState();
  std::string agf = test::SharedPath("corpus/agf/");
  LoadCatalogFolder(agf);
  std::map<int, int> results;
  int files = 0, systems = 0;
  std::string zmx = test::SharedPath("corpus/zmx/");
  for (const DirEntry& e : Sys().FindFiles(zmx, "*.zm?")) {
    std::vector<TDropReason> dropped;
    ReleaseSystems();
    int r = ReadZmxFile(zmx + e.name, agf, &dropped);
    ++files;
    ++results[r];
    for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
      ++systems;
      ASSERT_NE(s->FWaves, nullptr) << e.name;
      for (const TZmxTelo* b = s->FBodies; b; b = b->FNext) {
        EXPECT_TRUE(b->Valid()) << e.name;
        EXPECT_EQ(b->FIndices->Count, s->FWaves->Count) << e.name;
      }
    }
    // Every design dropped names its reason (-8 may also mean no design at all).
    if (r <= -5 && r != -8) {
      EXPECT_FALSE(dropped.empty()) << e.name;
    }
  }
  EXPECT_GE(files, 50);
  EXPECT_GT(systems, 20);
  std::cout << files << " files, " << systems << " systems;";
  for (auto [code, n] : results) std::cout << " " << code << ":" << n;
  std::cout << "\n";
  ResetProcessState();
}

}  // namespace
}  // namespace zmx
