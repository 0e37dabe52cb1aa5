// The written model read back and traced equals the design it was written from.
#include <gtest/gtest.h>

#include <cmath>

#include "base/RunSettings.h"
#include "base/SysServices.h"
#include "tests/lens/LensTestUtil.h"
#include "zmxwrk/archives/LensInput.h"
#include "zmxwrk/lens/Trace.h"
#include "zmxwrk/output/GroupWriter.h"
#include "zmxwrk/output/LnzWriter.h"
#include "zmxwrk/output/Verify.h"

namespace zmx {
namespace {

// a and b alike to rel of the larger, or within floor: the spots and the
// intercepts of a large system are differences of large numbers, of which
// a model's 15 digits keep about 1e-15 of the system's size.
bool Near(double a, double b, double rel, double floor = 0) {
  if (!std::isfinite(a) || !std::isfinite(b)) return std::isnan(a) == std::isnan(b) && (std::isnan(a) || a == b);
  return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b)) + floor;
}

// The distance from the first surface to the image surface, mm.
double SystemLength(const TZmxSystem& s) {
  const TZmxSurf* first = s.FSurfaces ? s.FSurfaces->FNext : nullptr;
  const TZmxSurf* last = first;
  while (last && last->FNext) last = last->FNext;
  if (!first) return 1;
  double d = 0;
  for (int k = 0; k < 3; ++k) d += (last->FVertex[k] - first->FVertex[k]) * (last->FVertex[k] - first->FVertex[k]);
  return std::max(1.0, std::sqrt(d));
}

// What differs between the design's figures and the model's: the paraxial
// ones beyond rel, each field's lost rays, its spot (µm) and every ray's
// intercept beyond rel or 1e-12 of the system's length.
std::string Differences(const TVerification& v, double rel, double length) {
  std::string d;
  if (!v.failed.english.empty()) return "failed: " + v.failed.english;
  const TParaxialData &p = v.design.paraxial, &q = v.model.paraxial;
  if (!Near(p.efl, q.efl, rel)) d += " efl " + std::to_string(p.efl) + " vs " + std::to_string(q.efl);
  if (!Near(p.bfl, q.bfl, rel)) d += " bfl " + std::to_string(p.bfl) + " vs " + std::to_string(q.bfl);
  if (!Near(p.paraxialImage, q.paraxialImage, rel)) d += " paraxial image differs";
  if (v.design.fields.size() != v.model.fields.size()) return d + " field counts differ";
  const double floor = 1e-12 * length;  // mm
  for (size_t f = 0; f < v.design.fields.size(); ++f) {
    const TFieldSpot &a = v.design.fields[f], &b = v.model.fields[f];
    const std::string n = " field " + std::to_string(f + 1);
    if (a.lost != b.lost) d += n + " lost " + std::to_string(a.lost) + " vs " + std::to_string(b.lost);
    if (!Near(a.rmsSpot, b.rmsSpot, rel, 1000 * floor))
      d += n + " rms " + std::to_string(a.rmsSpot) + " vs " + std::to_string(b.rmsSpot);
    for (size_t r = 0; r < a.results.size() && r < b.results.size(); ++r)
      if (a.results[r].fate == TRayFate::kImaged && b.results[r].fate == TRayFate::kImaged &&
          (!Near(a.results[r].x, b.results[r].x, rel, floor) || !Near(a.results[r].y, b.results[r].y, rel, floor))) {
        d += n + " ray " + std::to_string(r) + " lands elsewhere";
        break;
      }
  }
  return d;
}

// Every design of the files, written both ways and read back: the plain
// ones (no fitted conic, no face left out) must trace as their models do.
// How many plain designs there were.
int CheckPlainDesigns(const std::vector<std::string>& files, const CatalogResolver& catalogs) {
  int plain = 0;
  for (const std::string& file : files) {
    ReleaseSystems();
    if (ReadLensInput(file, catalogs, nullptr).status <= 0) continue;
    for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext)
      for (bool group : {false, true}) {
        const TVerification v = VerifyModel(*s, group ? BuildGroup(*s, "M", nullptr) : BuildLnz(*s, "M", nullptr));
        if (!v.design.fitted.empty() || !v.design.leftOut.empty()) continue;
        plain += group ? 0 : 1;
        EXPECT_EQ(Differences(v, 1e-9, SystemLength(*s)), "") << file << " design " << s->FDesign << (group ? " .VSG" : " .LNZ");
        if (v.design.untraced.english.empty()) {
          EXPECT_EQ(v.raysLost, 0) << file;
          EXPECT_LE(v.maxRayChange, 1e-9 * SystemLength(*s)) << file;  // µm: 1e-12 of the length
        }
      }
  }
  return plain;
}

TEST(VerifySamples, PlainDesignsGiveTheirModelsTheirOwnFigures) {
  ResetProcessState();
  LoadCatalogFolder(test::SamplesPath("glass"));
  std::vector<std::string> files;
  for (const char* s : {"Singlet.zmx", "Doublet.zmx", "CookeTriplet.zmx", "Newtonian.zmx", "Asphere.zmx", "LensCatalog.zmf"})
    files.push_back(test::SamplesPath(s));
  RunSettings.AsphereTolerance = 0.01;  // the asphere too, which is no plain design
  EXPECT_EQ(CheckPlainDesigns(files, FolderCatalogs(test::SamplesPath("glass/"))), 7);
  ResetProcessState();
}

TEST(VerifyCorpus, PlainDesignsGiveTheirModelsTheirOwnFigures) {
  if (!test::HaveShared("corpus/zmx") || !test::HaveShared("corpus/agf")) GTEST_SKIP() << "corpus not present";
  ResetProcessState();
  RunSettings.AsphereTolerance = 0.01;
  const std::string agf = test::SharedPath("corpus/agf/");
  LoadCatalogFolder(agf);
  std::vector<std::string> files;
  for (const char* folder : {"corpus/zmx/", "corpus/zar/"})
    for (const DirEntry& e : Sys().FindFiles(test::SharedPath(folder), "*.z??")) files.push_back(test::SharedPath(folder) + e.name);
  EXPECT_GT(CheckPlainDesigns(files, FolderCatalogs(agf)), 30);
  ResetProcessState();
}

}  // namespace
}  // namespace zmx
