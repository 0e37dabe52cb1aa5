// Every real lens file of the corpus is read without a crash or a sanitizer
// report, with the real catalogs as the catalog folder.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "base/SysServices.h"
#include "base/CText.h"
#include "base/RunSettings.h"
#include "tests/lens/LensTestUtil.h"
#include "zmxwrk/archives/LensInput.h"

namespace zmx {
namespace {

TEST(CorpusLenses, EveryFileReads) {
  if (!test::HaveShared("corpus/zmx") || !test::HaveShared("corpus/agf")) GTEST_SKIP() << "corpus not present";
  ResetProcessState();
  std::string agf = test::SharedPath("corpus/agf/");
  LoadCatalogFolder(agf);
  std::map<int, int> results;
  int files = 0, systems = 0;
  size_t blockers = 0;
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
    // Read on for every blocker, a file keeps what it kept, and each design
    // dropped keeps its reason first.
    std::vector<TDropReason> all;
    ReleaseSystems();
    EXPECT_EQ(ReadZmxFile(zmx + e.name, FolderCatalogs(agf), &all, true), r) << e.name;
    ASSERT_EQ(all.size(), dropped.size()) << e.name;
    for (size_t k = 0; k < all.size(); ++k) {
      EXPECT_EQ(all[k].code, dropped[k].code) << e.name;
      EXPECT_EQ(all[k].line, dropped[k].line) << e.name;
      EXPECT_EQ(all[k].text, dropped[k].text) << e.name;
      ASSERT_GE(all[k].blockers.size(), 1u) << e.name;
      EXPECT_EQ(all[k].blockers[0].text, dropped[k].text) << e.name;
      blockers += all[k].blockers.size() - 1;
    }
  }
  std::cout << blockers << " blockers beside the reasons; ";
  EXPECT_GE(files, 50);
  EXPECT_GT(systems, 20);
  std::cout << files << " files, " << systems << " systems;";
  for (auto [code, n] : results) std::cout << " " << code << ":" << n;
  std::cout << "\n";
  ResetProcessState();
}

// The even aspheres of the corpus against tests/tools/asphere_fit_reference.py
// (tests/data/asphere/corpus.tsv): departures to 1e-7 mm, and under a
// tolerance of 0.01 mm every file converts whose only blocker is an asphere
// that a conic fits that closely, and no other.
TEST(CorpusLenses, EvenAspheresFitAsTheIndependentWorkingSays) {
  if (!test::HaveShared("corpus/zmx") || !test::HaveShared("corpus/agf")) GTEST_SKIP() << "corpus not present";
  struct Row {
    std::string file;
    int surface;
    double base, best;
  };
  std::vector<Row> rows;
  std::map<std::string, double> worst;  // of each file's aspheres
  std::ifstream tsv(test::DataPath("asphere/corpus.tsv"));
  for (std::string line; std::getline(tsv, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    Row r;
    std::string surface, base, best;
    std::getline(f, r.file, '\t');
    std::getline(f, surface, '\t');
    std::getline(f, base, '\t');
    std::getline(f, best, '\t');
    r.surface = std::stoi(surface);
    ReadDouble(base, 0, r.base);
    ReadDouble(best, 0, r.best);
    rows.push_back(r);
    worst[r.file] = std::max(worst[r.file], r.best);
  }
  ASSERT_GE(rows.size(), 15u);
  ResetProcessState();
  const std::string agf = test::SharedPath("corpus/agf/");
  LoadCatalogFolder(agf);
  auto path = [](const std::string& file) {
    return test::SharedPath(EndsWithNoCase(file, ".zar") ? "corpus/zar/" + file : "corpus/zmx/" + file);
  };
  auto read = [&](const std::string& file, double tolerance) {
    RunSettings.AsphereTolerance = tolerance;
    ReleaseSystems();
    return ReadLensInput(path(file), FolderCatalogs(agf), nullptr).status;
  };
  int compared = 0;
  for (const Row& r : rows) {
    if (read(r.file, 1000) < 1) continue;  // another blocker
    for (const TZmxSurf* s = ZmxSystems->FSurfaces; s; s = s->FNext) {
      if (s->FIndex != r.surface) continue;
      EXPECT_NEAR(s->FAsphereDeparture, r.base, 1e-7) << r.file << " " << r.surface;
      EXPECT_NEAR(s->FBestConic.departure, r.best, 1e-7) << r.file << " " << r.surface;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 16);  // p8_110912af_072512ac.zmx too: its grating of 0 lines is a plane mirror
  int converted = 0;
  for (const auto& [file, need] : worst) {
    const bool onlyAspheres = read(file, 1000) > 0;
    const int r = read(file, 0.01);
    EXPECT_EQ(r > 0, onlyAspheres && need <= 0.01) << file << ": " << r;
    converted += r > 0;
    for (const TZmxSystem* sys = ZmxSystems; sys; sys = sys->FNext)
      for (const TZmxSurf* s = sys->FSurfaces; s; s = s->FNext) EXPECT_LE(s->FBestConic.departure, 0.01) << file;
  }
  EXPECT_EQ(converted, 7);
  RunSettings.AsphereTolerance = -1;
  ResetProcessState();
}

}  // namespace
}  // namespace zmx
