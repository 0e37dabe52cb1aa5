// The catalogs check the dispersion code: every glass evaluated at the d line
// must give the nd its own NM line publishes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "app/sys/CText.h"
#include "app/sys/SysServices.h"
#include "tests/TestUtil.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/State.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/materials/Dispersion.h"

namespace zmx {
namespace {

constexpr double kLambdaD = 0.5875618;

// Published nd of each NM line, by glass name, read independently of the reader.
std::map<std::string, double> PublishedNd(const std::string& path, int& records) {
  std::string text;
  EXPECT_EQ(Sys().ReadWholeFile(path, text), ReadStatus::Ok);
  DecodeToSingleByte(text);
  std::map<std::string, double> nd;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find_first_of("\r\n", pos);
    if (eol == std::string::npos) eol = text.size();
    std::string_view line(text.data() + pos, eol - pos);
    pos = eol + 1;
    if (line.size() < 3 || !StartsWithNoCase(line, "NM ")) continue;
    ++records;
    std::vector<std::string_view> f;
    for (size_t p = 3; p < line.size();) {
      p = SkipSet(line, p, " \t");
      size_t e = FindSet(line, p, " \t");
      if (e > p) f.push_back(line.substr(p, e - p));
      p = e;
    }
    if (f.size() < 4) continue;
    double v;
    if (ReadDouble(f[3], 0, v) != 0) nd.emplace(std::string(f[0].substr(0, 37)), v);
  }
  return nd;
}

// Glasses whose published nd is not their formula's value, each with why.
const std::set<std::string> kKnownOutliers = {
    "CDGM2012.1/D-ZK79",  // the catalog's own data error, off by 1.5e-3
    "Sumita/SF18",        // the catalog's own data error, off by 9e-3
};

bool IsMajorVendor(const std::string& file) {
  for (const char* v : {"SCHOTT", "OHARA", "HOYA", "HIKARI", "NIKON", "CDGM"}) {
    std::string up;
    for (char c : file) up += AsciiUpper(c);
    if (up.find(v) != std::string::npos) return true;
  }
  return file == "zemaxglass-sumita.agf";
}

TEST(CorpusCatalogs, EveryGlassReproducesItsPublishedNd) {
  const std::string dir = test::SharedPath("corpus/agf/");
  if (!test::HaveShared("corpus/agf")) GTEST_SKIP() << "corpus not present";
  ResetProcessState();
  int checked = 0, misses = 0;
  double worstMajor = 0;
  std::string report;
  for (const DirEntry& e : Sys().FindFiles(dir, "*.agf")) {
    TMaterial* chain = nullptr;
    int n = LoadAgfCatalog(dir + e.name, &chain);
    int records = 0;
    auto published = PublishedNd(dir + e.name, records);
    // zemax-testing-SCHOTT.AGF carries a damaged CD line ("CD _ ...") on purpose.
    if (e.name != "zemax-testing-SCHOTT.AGF") {
      EXPECT_EQ(n, records) << e.name << ": every NM record gives a glass";
    }
    for (TMaterial* m = chain; m; m = m->FNext) {
      if (m->FFormula < 1 || m->FFormula > 13) continue;
      if (!(m->FLambdaMin <= kLambdaD && kLambdaD <= m->FLambdaMax)) continue;
      auto it = published.find(m->FName);
      if (it == published.end()) continue;
      ++checked;
      double diff = std::fabs(MaterialIndex(m, kLambdaD) - it->second);
      std::string key = m->FCatalog + "/" + m->FName;
      if (IsMajorVendor(e.name) && !kKnownOutliers.count(key)) worstMajor = std::max(worstMajor, diff);
      if (diff > 5e-5) {
        ++misses;
        report += key + " formula " + std::to_string(m->FFormula) + " off by " + std::to_string(diff) + "\n";
        if (IsMajorVendor(e.name)) {
          EXPECT_TRUE(kKnownOutliers.count(key)) << key << " off by " << diff;
        }
      }
    }
    delete chain;
  }
  EXPECT_GT(checked, 4000);
  std::cout << "largest difference in the big vendors' catalogs: " << worstMajor << "\n";
  std::cout << "checked " << checked << " glasses, " << misses << " beyond 5e-5:\n" << report;
}

}  // namespace
}  // namespace zmx

#include "zmxwrk/materials/ModelFit.h"

namespace zmx {
namespace {

// The regression over the real catalogs: model glasses built from each
// counted glass's own nd and vd stay close to its catalog indices.
TEST(CorpusCatalogs, ModelGlassFit) {
  if (!test::HaveShared("corpus/agf")) GTEST_SKIP() << "corpus not present";
  ResetProcessState();
  LoadCatalogFolder(test::SharedPath("corpus/agf/"));
  int counted = FitModelDispersion();
  EXPECT_GT(counted, 3000);
  ModelGlassQuality q = MeasureModelGlasses();
  EXPECT_EQ(q.samples, 5 * counted);
  EXPECT_LT(q.rms, 1e-4);
  EXPECT_LT(q.largest, 2e-3);
  ResetProcessState();
}

}  // namespace
}  // namespace zmx
