#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/RunSettings.h"
#include "tests/lens/LensTestUtil.h"

namespace zmx {
namespace {

using test::Bodies;
using test::Crlf;
using test::ReadText;

class BodyAssembly : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    LoadAgfCatalog(test::DataPath("glass/MINI.AGF"));
  }
  void TearDown() override { ResetProcessState(); }
};

struct SurfRow {
  double curv, disz;
  std::string glass;
  double diam, conic = 0;
};

// SURF blocks from (curv, disz, glass, diam[, conic]) rows, the first being the object.
std::string Surfs(const std::vector<SurfRow>& rows) {
  std::string s = "VERS 1\r\nWAVL 0.5875618\r\n";
  int k = 0;
  for (const SurfRow& r : rows) {
    s += "SURF " + std::to_string(k++) + "\r\nCURV " + std::to_string(r.curv) + "\r\nDISZ " + std::to_string(r.disz) +
         "\r\nCONI " + std::to_string(r.conic) + "\r\n";
    if (!r.glass.empty()) s += "GLAS " + r.glass + "\r\n";
    s += "DIAM " + std::to_string(r.diam) + "\r\n";
  }
  return s;
}

TEST_F(BodyAssembly, LensThenAirThenImage) {
  ASSERT_EQ(ReadText(Surfs({{0, 0, "", 0}, {0.02, 5, "N-BK7", 10}, {-0.02, 40, "", 10}, {0, 0, "", 1}})), 1);
  auto b = Bodies(ZmxSystems);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0]->FKind, 0);
  EXPECT_EQ(b[0]->FThickness, 5);
  EXPECT_EQ(b[0]->FNextSurf, test::Surfaces(ZmxSystems)[2]);
}

TEST_F(BodyAssembly, AirGapsBetweenLensesAndTwoBodiesOfOneGlass) {
  ASSERT_EQ(ReadText(Surfs({{0, 0, "", 0},
                            {0.02, 5, "N-BK7", 10},
                            {-0.02, 2, "AIR", 10},
                            {0.01, 4, "F2", 9},
                            {0, 1, "", 9},
                            {0.01, 3, "n-bk7", 8},
                            {0, 10, "", 8},
                            {0, 0, "", 1}})),
            1);
  auto b = Bodies(ZmxSystems);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0]->FMaterial, b[2]->FMaterial);  // found by name ignoring case
  EXPECT_EQ(b[1]->FMaterialName, "F2");
  EXPECT_EQ(b[1]->FZ, 7);
  EXPECT_EQ(b[2]->FSemi2, 8);
}

TEST_F(BodyAssembly, MirrorAndBlackBodies) {
  // A concave mirror of semi-diameter 20 and curvature 0.01.
  ASSERT_EQ(ReadText(Surfs({{0, 100, "", 0}, {0.01, -50, "MIRROR", 20}, {0, 0, "", 4}})), 1);
  auto b = Bodies(ZmxSystems);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0]->FKind, -1);
  EXPECT_NEAR(b[0]->FThickness, 0.16 * 20 + 0.5 * 400 * 0.01, 1e-12);
  EXPECT_EQ(b[0]->FMaterial, nullptr);
  EXPECT_EQ(b[0]->FIndices->entries[0].Value, 1.25);
  EXPECT_EQ(b[0]->FNextSurf, nullptr);
  // A BLACK image surface behind a lens: a one-surface black body.
  ASSERT_EQ(ReadText(Surfs({{0, 0, "", 0}, {0.02, 5, "N-BK7", 10}, {0, 40, "", 10}, {0, 0, "BLACK", 4}})), 1);
  b = Bodies(ZmxSystems);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[1]->FKind, -2);
  EXPECT_EQ(b[1]->FZ, 45);
  EXPECT_EQ(b[1]->FThickness, 1);  // semi-diameter 4: nominal 1
  EXPECT_EQ(b[1]->FSemi2, 4);
  EXPECT_EQ(b[1]->FIndices->entries[0].Value, 0);
  EXPECT_EQ(b[1]->FNextSurf, nullptr);
  // The nominal thickness by semi-diameter, negative curvature adding nothing.
  const std::pair<double, double> cases[] = {{4, 1}, {5, 2}, {12.5, 2}, {20, 3.2}, {50, 8}, {60, 10.5}};
  for (auto [h, t] : cases) {
    ASSERT_EQ(ReadText(Surfs({{0, 100, "", 0}, {-0.01, -50, "MIRROR", h}, {0, 0, "", 1}})), 1);
    EXPECT_NEAR(Bodies(ZmxSystems)[0]->FThickness, t, 1e-12) << h;
  }
}

TEST_F(BodyAssembly, LensWithMirroredOrBlackBack) {
  ASSERT_EQ(ReadText(Surfs({{0, 10, "", 0}, {0.02, 5, "N-BK7", 10}, {0, 0, "BLACK", 10}})), 1);
  EXPECT_EQ(Bodies(ZmxSystems)[0]->FKind, 2);
  // A Mangin mirror: back face mirrored, the light leaves through the front again.
  ASSERT_EQ(ReadText(Surfs({{0, 10, "", 0}, {0.02, 5, "N-BK7", 10}, {-0.01, -5, "MIRROR", 10}, {0.02, -20, "", 10},
                            {0, 0, "", 5}})),
            1);
  auto b = Bodies(ZmxSystems);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0]->FKind, 1);
}

TEST_F(BodyAssembly, MirroredBackReturnsThroughItsFront) {
  // Front N-BK7 face, mirrored back, then the surface the light returns
  // through: when it repeats the front face (same path length back, same
  // curvature, conic and at least the semi-diameter) it is skipped, and when
  // it is BLACK the assembly ends there.
  struct Case {
    const char* what;
    SurfRow back;
    size_t bodies;  // the Mangin mirror, the return surface's own, the N-BK7 plate behind
  };
  const Case cases[] = {
      {"repeats the front: skipped", {0.02, -5, "F2", 10}, 2},
      {"another path length back: a body of its own", {0.02, -4, "F2", 10}, 3},
      {"another curvature: a body of its own", {0.03, -5, "F2", 10}, 3},
      {"a smaller semi-diameter: a body of its own", {0.02, -5, "F2", 9}, 3},
      {"BLACK and repeating the front: the end", {0.02, -5, "BLACK", 10}, 1},
      {"BLACK but another path: a BLACK body ends it", {0.02, -4, "BLACK", 10}, 2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ReadText(Surfs({{0, 10, "", 0},
                              {0.02, 5, "N-BK7", 10},
                              {-0.01, -5, "MIRROR", 10},
                              c.back,
                              {0, -3, "N-BK7", 10},
                              {0, -20, "", 10},
                              {0, 0, "", 5}})),
              1)
        << c.what;
    auto b = Bodies(ZmxSystems);
    EXPECT_EQ(b.size(), c.bodies) << c.what;
    EXPECT_EQ(b[0]->FKind, 1) << c.what;
  }
}

TEST_F(BodyAssembly, DoublePassElementIsModelledOnce) {
  // Lens, air gap, flat mirror, then the lens surfaces again in reverse.
  ASSERT_EQ(ReadText(Surfs({{0, 10, "", 0},
                            {0.02, 5, "N-BK7", 10},
                            {-0.02, 20, "", 10},
                            {0, -20, "MIRROR", 12},
                            {-0.02, -5, "N-BK7", 10},
                            {0.02, -30, "", 10},
                            {0, 0, "", 1}})),
            1);
  auto b = Bodies(ZmxSystems);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0]->FKind, 0);
  EXPECT_EQ(b[1]->FKind, -1);
  EXPECT_EQ(b[1]->FNextSurf, nullptr);
  // The same with a model glass, whose body name carries nd and vd.
  ASSERT_EQ(ReadText(Surfs({{0, 10, "", 0},
                            {0.02, 5, "MODEL 1 0 1.6 40", 10},
                            {-0.02, 20, "", 10},
                            {0, -20, "MIRROR", 12},
                            {-0.02, -5, "MODEL 1 0 1.6 40", 10},
                            {0.02, -30, "", 10},
                            {0, 0, "", 1}})),
            1);
  EXPECT_EQ(Bodies(ZmxSystems).size(), 2u);
  // Return surfaces that differ from the lens in the front face's
  // semi-diameter or conic are no retrace: they make a body of their own.
  for (SurfRow front : {SurfRow{0.02, -30, "", 9}, SurfRow{0.02, -30, "", 10, 0.5}}) {
    ASSERT_EQ(ReadText(Surfs({{0, 10, "", 0},
                              {0.02, 5, "N-BK7", 10},
                              {-0.02, 20, "", 10},
                              {0, -20, "MIRROR", 12},
                              {-0.02, -5, "N-BK7", 10},
                              front,
                              {0, 0, "", 1}})),
              1);
    EXPECT_EQ(Bodies(ZmxSystems).size(), 3u) << front.diam << " " << front.conic;
  }
}

TEST_F(BodyAssembly, ModelGlasses) {
  ASSERT_EQ(ReadText(Surfs({{0, 0, "", 0}, {0.02, 5, "___BLANK 1 0 1.5168 64.17", 10}, {0, 0, "", 10}, {0, 0, "", 1}})), 1);
  const TZmxTelo* b = Bodies(ZmxSystems)[0];
  EXPECT_EQ(b->FMaterialName, "MODEL_Nd1.5168_Vd64.1700");
  ASSERT_NE(b->FMaterial, nullptr);
  EXPECT_EQ(b->FMaterial->FFormula, 0);
  EXPECT_EQ(b->FMaterial->FCoef[0], 1.5168);
  EXPECT_EQ(b->FMaterial->FCoef[1], 64.17);
  EXPECT_EQ(ModelMaterials, b->FMaterial);
  EXPECT_NEAR(b->FIndices->entries[0].Value, 1.5168, 1e-12);
  // A model glass with fewer than four numbers has no index table: -9.
  std::vector<TDropReason> dropped;
  EXPECT_EQ(ReadText(Surfs({{0, 0, "", 0}, {0.02, 5, "MODEL 1 0 1.5", 10}, {0, 0, "", 10}, {0, 0, "", 1}}), &dropped), -9);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].text, "GLAS MODEL 1 0 1.5");
}

TEST_F(BodyAssembly, UnknownGlasses) {
  const auto rows = std::vector<SurfRow>{
      {0, 0, "", 0}, {0.02, 5, "N-BK7", 10}, {0, 2, "", 10}, {0.01, 3, "NOSUCH 0 0 1.7 30", 8}, {0, 10, "", 8}, {0, 0, "", 1}};
  // A lens whose glass is unknown makes the design fail: the model would miss it.
  std::vector<TDropReason> dropped;
  EXPECT_EQ(ReadText(Surfs(rows), &dropped), -9);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].text, "GLAS NOSUCH 0 0 1.7 30");
  // With /IGNORE_NO_MATHERIAL it becomes a model glass from its own nd and vd...
  RunSettings.IgnoreNoMaterial = true;
  ASSERT_EQ(ReadText(Surfs(rows)), 1);
  auto b = Bodies(ZmxSystems);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[1]->FMaterialName, "NOSUCH_Nd1.7000_Vd30.0000");
  EXPECT_EQ(b[0]->FMaterial->FName, "N-BK7");
  // ...or, without four numbers, gets 1.52 at every wavelength.
  ASSERT_EQ(ReadText(Surfs({{0, 0, "", 0}, {0.02, 5, "NOSUCH", 10}, {0, 0, "", 10}, {0, 0, "", 1}})), 1);
  EXPECT_EQ(Bodies(ZmxSystems)[0]->FIndices->entries[0].Value, 1.52);
  EXPECT_EQ(Bodies(ZmxSystems)[0]->FMaterial, nullptr);
  // A mirror written with its GLAS numbers is still a mirror.
  ASSERT_EQ(ReadText(Surfs({{0, 100, "", 0}, {0.01, -50, "MIRROR 0 0 1.5 40", 20}, {0, 0, "", 1}})), 1);
  EXPECT_EQ(Bodies(ZmxSystems)[0]->FKind, -1);
  EXPECT_EQ(test::Surfaces(ZmxSystems)[2]->FDir, -1);
}

TEST_F(BodyAssembly, InvalidFirstBodiesDropTheDesign) {
  // Front semi-diameter 0 (DIAM 0 on the last surface makes no lens either).
  std::vector<TDropReason> dropped;
  EXPECT_EQ(ReadText(Crlf({"VERS 1", "SURF 0", "SURF 1", "DIAM 0", "GLAS N-BK7", "SURF 2", "DIAM 5", "SURF 3", "DIAM 1"}), &dropped), -9);
  // Only air up to the image: no body at all; the reason names the VERS line.
  dropped.clear();
  EXPECT_EQ(ReadText(Crlf({"VERS 7", "SURF 0", "SURF 1", "DIAM 5", "SURF 2", "DIAM 5"}), &dropped), -9);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].text, "VERS 7");
}

TEST_F(BodyAssembly, ModelMaterialsJoinInOrderAcrossFiles) {
  auto lens = [](const char* glass) {
    return Surfs({{0, 0, "", 0}, {0.02, 5, glass, 10}, {0, 1, "", 10}, {0.02, 5, "MODEL 1 0 1.7 30", 10}, {0, 0, "", 10},
                  {0, 0, "", 1}});
  };
  ASSERT_EQ(ReadText(lens("MODEL 1 0 1.5 50")), 1);
  ASSERT_EQ(ReadText(lens("MODEL 1 0 1.6 40")), 1);
  std::vector<std::string> names;
  for (const TMaterial* m = ModelMaterials; m; m = m->FNext) {
    names.push_back(m->FName);
    EXPECT_EQ(m->FHead, ModelMaterials);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"MODEL_Nd1.5000_Vd50.0000", "MODEL_Nd1.7000_Vd30.0000",
                                             "MODEL_Nd1.6000_Vd40.0000", "MODEL_Nd1.7000_Vd30.0000"}));
}

TEST(BodyRecords, ConstructionWithoutSurfaces) {
  TZmxTelo b(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(b.FKind, -3);
  EXPECT_EQ(b.FDir, 0);
  EXPECT_FALSE(b.Valid());
  EXPECT_EQ(SkipRetracedBodies(nullptr, &b), nullptr);
}

TEST(BodyNumbers, EveryNumberAModelTakesIsChecked) {
  // A flat plate of semi-diameters 10 at z 0, 5 long, with an index table;
  // each row spoils one number.
  TWaveTable waves;
  waves.Count = 2;
  waves.entries = {{"Red", 0.65}, {"Blue", 0.48}};
  const double inf = HUGE_VAL, nan = std::nan("");
  const struct {
    std::function<void(TZmxTelo&)> spoil;
    const char* what;
  } cases[] = {
      {[](TZmxTelo&) {}, ""},
      {[&](TZmxTelo& b) { b.FZ = inf; }, "position"},
      {[&](TZmxTelo& b) { b.FThickness = -inf; }, "length"},
      {[](TZmxTelo& b) { b.FSemi1 = 1e308; }, "front diameter"},
      {[](TZmxTelo& b) { b.FSemi2 = -1e308; }, "back diameter"},
      {[&](TZmxTelo& b) { b.FCurv1 = nan; }, "front curvature"},
      {[&](TZmxTelo& b) { b.FCurv2 = -inf; }, "back curvature"},
      {[&](TZmxTelo& b) { b.FConic1 = inf; }, "front conic constant"},
      {[&](TZmxTelo& b) { b.FConic2 = nan; }, "back conic constant"},
      {[&](TZmxTelo& b) { b.FPosition[0] = inf; }, "position"},
      {[&](TZmxTelo& b) { b.FPosition[2] = -inf; }, "position"},
      {[&](TZmxTelo& b) { b.FDirection[0] = nan; }, "direction"},
      {[&](TZmxTelo& b) { b.FDirection[2] = inf; }, "direction"},
      {[](TZmxTelo& b) { b.FCurv1 = 1e307; }, "front rim"},  // c h^2 beyond the range
      {[](TZmxTelo& b) { b.FCurv2 = -1e307; }, "back rim"},
      {[&](TZmxTelo& b) { b.FIndices->entries[0].Value = inf; }, "index at Red"},
      {[&](TZmxTelo& b) { b.FIndices->entries[1].Value = nan; }, "index at Blue"},
  };
  for (const auto& c : cases) {
    TZmxTelo b(nullptr, nullptr, nullptr, nullptr);
    b.FDir = 1;
    b.FThickness = 5;
    b.FSemi1 = b.FSemi2 = 10;
    b.FDirection = {0, 0, 1};
    b.FIndices = MakeConstantIndexTable(&waves, 1.5);
    c.spoil(b);
    EXPECT_EQ(NotFiniteInModel(b), c.what) << c.what;
  }
}

}  // namespace
}  // namespace zmx
