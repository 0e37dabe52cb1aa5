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
#include "zmxwrk/lens/ZmxTelo.h"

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

class Verify : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    LoadCatalogFolder(test::SamplesPath("glass"));
  }
  void TearDown() override { ResetProcessState(); }
  const TZmxSystem& Sample(const std::string& name) {
    ReleaseSystems();
    EXPECT_GE(ReadZmxFile(test::SamplesPath(name), test::SamplesPath("glass/")), 1) << name;
    return *ZmxSystems;
  }
  const TZmxSystem& Text(const std::string& text) {
    EXPECT_EQ(test::ReadText(text, nullptr, test::SamplesPath("glass/")), 1);
    return *ZmxSystems;
  }
};

std::string ReplaceFirst(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST_F(Verify, AModelThatIsNotItsDesignIsToldAndRefused) {
  const TZmxSystem& s = Sample("Singlet.zmx");
  const std::string lnz = BuildLnz(s, "Singlet", nullptr);
  const TVerification same = VerifyModel(s, lnz);
  EXPECT_EQ(same.failed.english, "");
  EXPECT_LT(std::fabs(same.eflChange), 1e-14);
  EXPECT_LT(std::fabs(same.spotChange), 1e-9);
  EXPECT_FALSE(same.Refused(0));  // its rounding is no change
  // The front radius 50 written as 51: a weaker lens, a longer focus.
  const TVerification radius = VerifyModel(s, ReplaceFirst(lnz, "    50.0000000000000  ", "    51.0000000000000  "));
  const double n = 1.51680003450059, f = 1 / ((n - 1) * (1 / 50.0 + 1 / 50.0 - (n - 1) * 5 / (n * 50 * 50)));
  const double f51 = 1 / ((n - 1) * (1 / 51.0 + 1 / 50.0 - (n - 1) * 5 / (n * 51 * 50)));
  EXPECT_NEAR(radius.eflChange, (f51 - f) / f, 1e-12);
  EXPECT_GT(radius.maxRayChange, 10);  // µm
  // The spot change is the largest growth over the fields.
  ASSERT_EQ(radius.design.fields.size(), 2u);
  EXPECT_EQ(radius.spotChange, std::max(radius.model.fields[0].rmsSpot - radius.design.fields[0].rmsSpot,
                                        radius.model.fields[1].rmsSpot - radius.design.fields[1].rmsSpot));
  // The index at the traced wavelength (Green, the second) raised: a shorter focus.
  const TVerification index =
      VerifyModel(s, ReplaceFirst(lnz, "(1.51432234726137   1.51680003450059", "(1.51432234726137   1.52680003450059"));
  EXPECT_LT(index.eflChange, -0.01);
  // The other wavelengths' indices are not traced.
  const TVerification red = VerifyModel(s, ReplaceFirst(lnz, "(1.51432234726137 ", "(1.61432234726137 "));
  EXPECT_LT(std::fabs(red.eflChange), 1e-13);
  // A body of half the diameter loses the rays beyond it, whatever the limit.
  const TVerification narrow = VerifyModel(
      s, ReplaceFirst(ReplaceFirst(lnz, "    25.0000000000000  ", "    5.00000000000000  "), "    25.0000000000000  ",
                      "    5.00000000000000  "));
  EXPECT_GT(narrow.raysLost, 0);
  EXPECT_TRUE(narrow.Refused(1e9));
  EXPECT_NE(narrow.RefusalWords(1).english.find("rays that the design images"), std::string::npos);
  // Bytes that are no model.
  const TVerification garbage = VerifyModel(s, lnz.substr(0, lnz.size() / 2));
  EXPECT_EQ(garbage.failed.english.rfind("the model cannot be read back: line ", 0), 0u) << garbage.failed.english;
  EXPECT_TRUE(garbage.Refused(1e9));
}

TEST_F(Verify, AFittedConicIsRefusedByASpotLimitBelowItsGrowthOnly) {
  RunSettings.AsphereTolerance = 0.001;
  const TZmxSystem& s = Sample("Asphere.zmx");
  const TVerification v = VerifyModel(s, BuildLnz(s, "A", nullptr));
  EXPECT_EQ(v.design.fitted, std::vector<int32_t>{2});
  ASSERT_GT(v.spotChange, 0.01);  // µm
  // A limit below the growth by more than the model's rounding refuses it;
  // the growth itself, or less than the rounding below it, does not.
  EXPECT_TRUE(v.Refused(v.spotChange - 1.1 * kSpotRounding));
  EXPECT_FALSE(v.Refused(v.spotChange - 0.9 * kSpotRounding));
  EXPECT_FALSE(v.Refused(v.spotChange));
  EXPECT_EQ(v.RefusalWords(0.01).english.rfind("its RMS spot grows by ", 0), 0u);
  EXPECT_NE(v.RefusalWords(0.01).russian.find("мкм"), std::string::npos);
  // The group's conic is half its radius: read as such, the same figures.
  const TVerification g = VerifyModel(s, BuildGroup(s, "A", nullptr));
  EXPECT_NEAR(g.spotChange, v.spotChange, 1e-9);
}

TEST_F(Verify, ADesignThatCannotBeTracedCannotBeProven) {
  const TZmxSystem& s = Text(test::Design("ENPD 0\r\n"));
  const TVerification v = VerifyModel(s, BuildLnz(s, "D", nullptr));
  EXPECT_EQ(v.design.untraced.english, "no aperture: the file gives ENPD 0");
  EXPECT_NEAR(v.eflChange, 0, 1e-14);  // the paraxial figures are still compared
  EXPECT_TRUE(v.Refused(1e9));
  EXPECT_EQ(v.RefusalWords(1).english, "it cannot be proven: the design is not traced: no aperture: the file gives ENPD 0");
}

// A lens passed twice (a flat mirror behind it), a lens with a mirror back,
// and a singlet folded by a mirror between coordinate breaks: the model holds
// fewer bodies than the light meets faces, and traces as its design.
TEST_F(Verify, RetracedLensesMirrorBacksAndFoldsTraceAsTheirDesigns) {
  const std::string header = "VERS 1\r\nWAVL 0.5875618\r\nENPD 8\r\nFTYP 0 0 2 1 0 0 0\r\nYFLN 0 1\r\n";
  const std::string twice = header + test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "CURV 0.01", "DISZ 6",
                                                 "GLAS MODEL 1 0 1.6 40", "DIAM 10", "SURF 2", "CURV -0.01", "DISZ 30",
                                                 "DIAM 10", "SURF 3", "GLAS MIRROR", "DISZ -30", "DIAM 12", "SURF 4",
                                                 "CURV -0.01", "DISZ -6", "GLAS MODEL 1 0 1.6 40", "DIAM 10", "SURF 5",
                                                 "CURV 0.01", "DISZ -40", "DIAM 10", "SURF 6", "DIAM 5"});
  const std::string mangin = header + test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "CURV -0.004", "DISZ 5",
                                                  "GLAS MODEL 1 0 1.5 60", "DIAM 12", "SURF 2", "CURV -0.006",
                                                  "DISZ -5", "GLAS MIRROR", "DIAM 12", "SURF 3", "CURV -0.004",
                                                  "DISZ -60", "DIAM 12", "SURF 4", "DIAM 5"});
  const std::string fold = test::ReadBytes(test::DataPath("Fold.zmx"));
  struct Row {
    const std::string& text;
    size_t bodies, faces;  // in the model; faces the light meets
  };
  const std::string cemented = test::ReadBytes(test::SamplesPath("Doublet.zmx"));
  for (const Row& r : {Row{twice, 2, 5}, Row{mangin, 1, 3}, Row{fold, 3, 5}, Row{cemented, 2, 3}}) {
    const TZmxSystem& s = Text(r.text);
    ASSERT_EQ(CountBodies(s), r.bodies);
    const std::string lnz = BuildLnz(s, "R", nullptr);
    TModelFile m;
    ASSERT_TRUE(ReadModel(lnz, m).ok);
    TTraceSystem design, model;
    TWords why;
    ASSERT_TRUE(DesignSurfaces(s, PrimaryWaveIndex(s), design, why));
    ASSERT_TRUE(ModelSurfaces(m, design, PrimaryWaveIndex(s), model, why));
    EXPECT_EQ(model.surfaces.size(), r.faces + 2) << s.FName;  // with the object and the image
    const TVerification v = VerifyModel(s, lnz);
    EXPECT_EQ(Differences(v, 1e-9, 100), "") << s.FName;
    EXPECT_EQ(v.design.untraced.english, "") << s.FName;
  }
}

}  // namespace
}  // namespace zmx
