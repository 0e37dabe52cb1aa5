// The catalogs check the dispersion code: every glass evaluated at the d line
// must give the nd its own NM line publishes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "base/CText.h"
#include "base/SysServices.h"
#include "tests/TestUtil.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/State.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/materials/Dispersion.h"
#include "zmxwrk/materials/ModelFit.h"

namespace zmx {
namespace {

constexpr double kLambdaD = 0.5875618;

struct Published {
  std::string name;  // as the reader keeps it: the first 37 characters
  double nd;
  bool given;        // nd 1 with vd 0 is the catalogs' way of publishing none
};

// The nd of every NM line in file order, read independently of the reader:
// fields are name, formula, MIL code, nd, vd.
std::vector<Published> PublishedNd(const std::string& path) {
  std::string text;
  EXPECT_EQ(Sys().ReadWholeFile(path, text), ReadStatus::Ok);
  DecodeToSingleByte(text);
  std::vector<Published> records;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find_first_of("\r\n", pos);
    if (eol == std::string::npos) eol = text.size();
    std::string_view line(text.data() + pos, eol - pos);
    pos = eol + 1;
    if (line.size() < 3 || !StartsWithNoCase(line, "NM ")) continue;
    std::vector<std::string_view> f;
    for (size_t p = 3; p < line.size();) {
      p = SkipSet(line, p, " \t");
      size_t e = FindSet(line, p, " \t");
      if (e > p) f.push_back(line.substr(p, e - p));
      p = e;
    }
    if (f.empty()) continue;
    double nd = 0, vd = 0;
    bool have = f.size() >= 4 && ReadDouble(f[3], 0, nd) != 0;
    if (f.size() >= 5) ReadDouble(f[4], 0, vd);
    records.push_back({std::string(f[0].substr(0, 37)), nd, have && !(nd == 1 && vd == 0)});
  }
  return records;
}

// Records whose own nd disagrees with their coefficients: the vendors' data errors.
const std::map<std::string, const char*> kVendorDataErrors = {
    {"CDGM2012.1/D-ZK79", "nd off by 1.5e-3; CDGM's later catalogs mend it"},
    {"Sumita/SF18", "nd off by 9e-3"},
    {"LZOS/LZ_NEWGLASS", "a template record: nd 1.55 with the coefficients of n = 1"},
};
// Catalogs whose author wrote every record's coefficients in another order.
const std::map<std::string, const char*> kWrongFormulaCatalogs = {
    {"liebetraut", "Sellmeier terms in the order K1 K2 K3 L1 L2 L3, not K1 L1 K2 L2 K3 L3: read so, "
                   "WATER and DICHLORODECANE-TE-1,10 come within 1e-4 of their nd"},
};

TEST(CorpusCatalogs, EveryUsableGlassReproducesItsPublishedNd) {
  const std::string dir = test::SharedPath("corpus/agf/");
  if (!test::HaveShared("corpus/agf")) GTEST_SKIP() << "corpus not present";
  ResetProcessState();
  int checked = 0;
  std::string report;
  for (const DirEntry& e : Sys().FindFiles(dir, "*.agf")) {
    TMaterial* chain = nullptr;
    int n = LoadAgfCatalog(dir + e.name, &chain).status;
    auto published = PublishedNd(dir + e.name);
    // zemax-testing-SCHOTT.AGF carries a damaged CD line ("CD _ ...") on purpose.
    if (e.name != "zemax-testing-SCHOTT.AGF") {
      EXPECT_EQ(size_t(n), published.size()) << e.name << ": every NM record gives a glass";
    }
    size_t next = 0;  // records come in file order; those without a CD line make none
    for (TMaterial* m = chain; m; m = m->FNext) {
      while (next < published.size() && published[next].name != m->FName) ++next;
      ASSERT_LT(next, published.size()) << m->FCatalog << "/" << m->FName;
      const Published& p = published[next++];
      if (!p.given || !IsUsableGlass(*m)) continue;
      if (!(m->FLambdaMin <= kLambdaD && kLambdaD <= m->FLambdaMax)) continue;
      ++checked;
      double diff = std::fabs(MaterialIndex(m, kLambdaD) - p.nd);
      std::string key = m->FCatalog + "/" + m->FName;
      if (diff <= 5e-5) continue;
      report += key + " formula " + std::to_string(m->FFormula) + " off by " + std::to_string(diff) + "\n";
      EXPECT_TRUE(kVendorDataErrors.count(key) || kWrongFormulaCatalogs.count(m->FCatalog))
          << key << " formula " << m->FFormula << " off by " << diff;
    }
    delete chain;
  }
  EXPECT_GT(checked, 5000);
  std::cout << "checked " << checked << " glasses; beyond 5e-5:\n" << report;
}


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
