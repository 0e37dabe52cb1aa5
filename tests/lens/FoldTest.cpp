// Coordinate breaks: the frame carried from surface to surface, the global
// position and direction of each body, and the lines the writers give them.
// Expected values are worked by hand from the rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/lens/LensTestUtil.h"
#include "zmxwrk/lens/Extents.h"
#include "zmxwrk/output/LnzWriter.h"

namespace zmx {
namespace {

using test::Crlf;
using test::ReadText;

class Fold : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessState(); }
  void TearDown() override { ResetProcessState(); }
};

std::vector<const TZmxTelo*> Bodies() {
  std::vector<const TZmxTelo*> v;
  for (const TZmxTelo* b = ZmxSystems ? ZmxSystems->FBodies : nullptr; b; b = b->FNext) v.push_back(b);
  return v;
}

const TZmxSurf* Surface(int index) {
  for (const TZmxSurf* p = ZmxSystems->FSurfaces; p; p = p->FNext)
    if (p->FIndex == index) return p;
  return nullptr;
}

void ExpectNear(const TVec3& got, const TVec3& want, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << what << " [" << k << "]";
}

// The C library's own %-#18.15G, for the expected model lines.
std::string G18(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%-#18.15G", v);
  return b;
}

// A fold mirror: a lens, a break of 45 degrees about x (about y with tilt
// "PARM 4"), the mirror, another 45 degrees, then a lens travelled with
// negative thicknesses. unit scales every length as UNIT does.
std::string FoldDesign(const char* unitLine, double unit, const char* tilt = "PARM 3 45") {
  auto L = [unit](double mm) {
    char b[32];
    std::snprintf(b, sizeof b, "%.17g", mm / unit);
    return std::string(b);
  };
  return "VERS 1\r\n" + std::string(unitLine) +
         Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "DISZ " + L(5), "GLAS MODEL 1 0 1.5 50", "DIAM " + L(10),
               "SURF 2", "DISZ " + L(20), "DIAM " + L(10), "SURF 3", "TYPE COORDBRK", tilt, "DISZ 0",
               "SURF 4", "GLAS MIRROR", "DIAM " + L(14), "DISZ 0", "SURF 5", "TYPE COORDBRK", tilt,
               "DISZ " + L(-30), "SURF 6", "DISZ " + L(-5), "GLAS MODEL 1 0 1.5 50", "DIAM " + L(10), "SURF 7",
               "DISZ " + L(-20), "DIAM " + L(10), "SURF 8", "DIAM " + L(1)});
}

TEST_F(Fold, AFoldMirrorSendsTheLightAlongY) {
  for (const auto& [unitLine, unit] : {std::pair<const char*, double>{"", 1.0}, {"UNIT IN X W X CM MR CPMM\r\n", 25.4}}) {
    ASSERT_EQ(ReadText(FoldDesign(unitLine, unit)), 1) << unitLine;
    ASSERT_TRUE(ZmxSystems->FFolded);
    std::vector<const TZmxTelo*> b = Bodies();
    ASSERT_EQ(b.size(), 3u);
    const double h = std::sqrt(0.5);
    ExpectNear(b[0]->FPosition, {0, 0, 0}, "lens before");
    ExpectNear(b[0]->FDirection, {0, 0, 1}, "lens before");
    ExpectNear(b[1]->FPosition, {0, 0, 25}, "mirror");
    ExpectNear(b[1]->FDirection, {0, -h, h}, "mirror");
    ExpectNear(b[2]->FPosition, {0, 30, 25}, "lens after");
    EXPECT_EQ(b[2]->FDirection, (TVec3{0, 1, 0}));  // exact: two 45 degree tilts make a right angle
    EXPECT_NEAR(b[2]->FThickness, 5, 1e-9);
    ExpectNear(Surface(7)->FVertex, {0, 35, 25}, "surface 7");
    EXPECT_EQ(AxisZ(Surface(7)->FAxes), (TVec3{0, -1, 0}));

    // In the model's axes (X = z, Y = x, Z = y): the first lens as ever, the
    // others with their global position and direction.
    const std::string lnz = BuildLnz(*ZmxSystems, "F");
    EXPECT_NE(lnz.find("    (" + G18(0) + " 0.0 0.0)\r\n    (1.0 0.0 0.0)\r\n"), std::string::npos) << lnz;
    const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);  // direction (0, -sin, cos)
    EXPECT_NE(lnz.find("    (" + G18(25) + " 0.0 0.0)\r\n    (" + G18(c) + " " + G18(0) + " " + G18(-s) + ")\r\n"),
              std::string::npos)
        << lnz;
    EXPECT_NE(lnz.find("    (" + G18(25) + " 0.0 " + G18(30) + ")\r\n    (" + G18(0) + " " + G18(0) + " " + G18(1) +
                       ")\r\n"),
              std::string::npos)
        << lnz;
  }
}

TEST_F(Fold, TheWedgeOfAPrescriptionReport) {
  // 11.400241 degrees about x: R22 0.980270, R23 -0.197661, R32 0.197661,
  // and a surface 0.1 mm on lies at y = -0.019766.
  ASSERT_EQ(ReadText(Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10",
                           "SURF 2", "DISZ 1", "DIAM 10", "SURF 3", "TYPE COORDBRK", "PARM 3 11.400241", "DISZ 0.1",
                           "SURF 4", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 5", "DISZ 10", "DIAM 10",
                           "SURF 6", "DIAM 1"})),
            1);
  const TMat3& r = Surface(4)->FAxes;
  EXPECT_NEAR(r[1][1], 0.980270, 1e-6);
  EXPECT_NEAR(r[1][2], -0.197661, 1e-6);
  EXPECT_NEAR(r[2][1], 0.197661, 1e-6);
  EXPECT_NEAR(Surface(4)->FVertex[1], -0.019766, 1e-6);
  EXPECT_NEAR(Surface(4)->FVertex[2], 6 + 0.1 * 0.980270, 1e-6);
}

TEST_F(Fold, ADecentredLensAndTheOrderOfABreak) {
  // Decentred by (2, -1) and back: the lens keeps its direction.
  ASSERT_EQ(ReadText(Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "TYPE COORDBRK", "PARM 1 2", "PARM 2 -1",
                           "DISZ 3", "SURF 2", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 3", "DISZ 0",
                           "DIAM 10", "SURF 4", "TYPE COORDBRK", "PARM 1 -2", "PARM 2 1", "PARM 6 1", "DISZ 10",
                           "SURF 5", "DIAM 1"})),
            1);
  ASSERT_EQ(Bodies().size(), 1u);
  ExpectNear(Bodies()[0]->FPosition, {2, -1, 3}, "decentred lens");
  const std::string lnz = BuildLnz(*ZmxSystems, "D");
  EXPECT_NE(lnz.find("    (" + G18(3) + " " + G18(2) + " " + G18(-1) + ")\r\n    (1.0 0.0 0.0)\r\n"), std::string::npos)
      << lnz;
  ExpectNear(Surface(5)->FVertex, {0, 0, 18}, "back on the axis");  // the break undone exactly
  // Decentres are lengths: in inches they scale as every length does.
  ASSERT_EQ(ReadText(Crlf({"VERS 1", "UNIT IN X W X CM MR CPMM", "SURF 0", "DISZ INFINITY", "SURF 1", "TYPE COORDBRK",
                           "PARM 1 1", "PARM 2 -0.5", "DISZ 1", "SURF 2", "DISZ 0.2", "GLAS MODEL 1 0 1.5 50", "DIAM 0.4",
                           "SURF 3", "DISZ 1", "DIAM 0.4", "SURF 4", "DIAM 0.1"})),
            1);
  ExpectNear(Bodies()[0]->FPosition, {25.4, -12.7, 25.4}, "decentred in inches");

  // The same parameters in both orders, worked by hand:
  //  dy 1 then 90 about x: vertex (0, 1, 0) + 10 (0, -1, 0) = (0, -9, 0);
  //  90 about x then dy 1 along the new y (0, 0, 1): (0, 0, 1) + 10 (0, -1, 0);
  //  Rx(90) Ry(90) has z axis (1, 0, 0), Ry(90) Rx(90) has (0, -1, 0).
  const struct {
    const char* parms;
    const char* order;
    TVec3 vertex;
  } cases[] = {
      {"PARM 2 1\r\nPARM 3 90\r\n", "PARM 6 0\r\n", {0, -9, 0}},
      {"PARM 2 1\r\nPARM 3 90\r\n", "PARM 6 1\r\n", {0, -10, 1}},
      {"PARM 3 90\r\nPARM 4 90\r\n", "", {10, 0, 0}},
      {"PARM 3 90\r\nPARM 4 90\r\n", "PARM 6 1\r\n", {0, -10, 0}},
      // The other angles of a quarter turn, and the third axis: Rx(-90) has
      // z axis (0, 1, 0), Rx(180) (0, 0, -1), Ry(90) (1, 0, 0), Ry(-90) (-1, 0, 0);
      // about z first, the decentre along x goes along y.
      {"PARM 3 -90\r\n", "", {0, 10, 0}},
      {"PARM 3 270\r\n", "", {0, 10, 0}},
      {"PARM 3 180\r\n", "", {0, 0, -10}},
      {"PARM 4 90\r\n", "", {10, 0, 0}},
      {"PARM 4 -90\r\n", "", {-10, 0, 0}},
      {"PARM 1 3\r\nPARM 5 90\r\n", "", {3, 0, 10}},
      {"PARM 1 3\r\nPARM 5 90\r\n", "PARM 6 1\r\n", {0, 3, 10}},
      {"PARM 1 -3\r\nPARM 5 -90\r\n", "PARM 6 1\r\n", {0, 3, 10}},
  };
  for (const auto& c : cases) {
    std::string text = Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "TYPE COORDBRK"}) + c.parms + c.order +
                       Crlf({"DISZ 10", "SURF 2", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 3", "DISZ 10",
                             "DIAM 10", "SURF 4", "DIAM 1"});
    ASSERT_EQ(ReadText(text), 1) << c.parms << c.order;
    ExpectNear(Surface(2)->FVertex, c.vertex, c.order);
  }
}

TEST_F(Fold, ATurnAboutZAloneTurnsTheTiltsAfterIt) {
  // Rz(90) then Rx(90) about the turned x axis (global y): the light goes
  // along +x; a turn of its own about z changes nothing a model shows.
  ASSERT_EQ(ReadText(Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "TYPE COORDBRK", "PARM 5 90", "SURF 2",
                           "TYPE COORDBRK", "PARM 3 90", "DISZ 10", "SURF 3", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10",
                           "SURF 4", "DISZ 10", "DIAM 10", "SURF 5", "DIAM 1"})),
            1);
  ExpectNear(Surface(3)->FVertex, {10, 0, 0}, "after both");
  EXPECT_EQ(Bodies()[0]->FDirection, (TVec3{1, 0, 0}));
}

TEST_F(Fold, ABreakAndItsInverseCancel) {
  ASSERT_EQ(ReadText(Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "TYPE COORDBRK", "PARM 1 1.5", "PARM 2 -2",
                           "PARM 3 12", "PARM 4 -7", "PARM 5 33", "SURF 2", "TYPE COORDBRK", "PARM 1 -1.5", "PARM 2 2",
                           "PARM 3 -12", "PARM 4 7", "PARM 5 -33", "PARM 6 1", "DISZ 4", "SURF 3", "DISZ 5",
                           "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 4", "DISZ 10", "DIAM 10", "SURF 5", "DIAM 1"})),
            1);
  ExpectNear(Surface(3)->FVertex, {0, 0, 4}, "vertex");
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(Surface(3)->FAxes[i][j], i == j ? 1 : 0, 1e-12);
}

TEST_F(Fold, ABreakInsideGlassIsRefusedNamingItsSurface) {
  std::vector<TDropReason> dropped;
  EXPECT_EQ(ReadText(Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "DISZ 5", "GLAS N-BK7 0 0 1.5168 64.17",
                           "DIAM 10", "SURF 2", "TYPE COORDBRK", "PARM 3 5", "SURF 3", "DISZ 10", "DIAM 10", "SURF 4",
                           "DIAM 1"}),
                     &dropped),
            -7);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].text, "surface 2: coordinate break inside glass N-BK7");
  EXPECT_EQ(dropped[0].line, 9);
  // Glass named AIR, in any letter case, is air.
  EXPECT_EQ(ReadText(Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10",
                           "SURF 2", "DISZ 1", "GLAS air", "DIAM 10", "SURF 3", "TYPE COORDBRK", "PARM 3 5", "DISZ 4",
                           "SURF 4", "DISZ 10", "DIAM 10", "SURF 5", "DIAM 1"})),
            1);
  // After a mirror the light is in the medium before it: air here, so the
  // break is held; a left-out air surface ends the glass too.
  EXPECT_EQ(ReadText(Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10",
                           "SURF 2", "DISZ 1", "SURF 3", "TYPE COORDBRK", "PARM 3 5", "DISZ 4", "SURF 4", "DISZ 10",
                           "DIAM 10", "SURF 5", "DIAM 1"})),
            1);
}

TEST_F(Fold, CurvedFacesAfterAFoldBendAlongTheirOwnAxis) {
  // The fold design with the last lens's back face curved, CURV -0.05 in its
  // local frame (local z is global -y there): its rim lies at
  // 35 - ConicSag(-0.05, 0, 10) = 35 + 5 / (1 + sqrt(0.75)) = 37.6794919 along
  // y, beyond every vertex, whatever the direction of travel.
  std::string text = FoldDesign("", 1);
  text.insert(text.find("DISZ -20\r\n"), "CURV -0.05\r\n");
  ASSERT_EQ(ReadText(text), 1);
  const TZmxTelo* last = Bodies().back();
  EXPECT_EQ(last->FDir, -1);
  EXPECT_EQ(last->FCurv2, 0.05);  // times the direction
  ExpectNear(FacePoint(*last, 2, 0, 10), {0, 35 + 5 / (1 + std::sqrt(0.75)), 35}, "back rim");
  ExpectNear(FacePoint(*last, 2, 10, 0), {10, 35 + 5 / (1 + std::sqrt(0.75)), 25}, "back rim along x");
  double zmin, zmax, ymin, ymax;
  ASSERT_GT(GetGlobalExtents(*ZmxSystems, zmin, zmax, ymin, ymax), 0);
  EXPECT_NEAR(ymax, 35 + 5 / (1 + std::sqrt(0.75)), 1e-9);
  // The same face before the fold, travelled forwards: its rim at z 25 - 2.6794919.
  std::string before = FoldDesign("", 1);
  before.insert(before.find("DISZ 20\r\n"), "CURV -0.05\r\n");
  ASSERT_EQ(ReadText(before), 1);
  ExpectNear(FacePoint(*Bodies()[0], 2, 0, 10), {0, 10, 5 - 5 / (1 + std::sqrt(0.75))}, "back rim before");
}

TEST_F(Fold, ExtentsOfAFoldedSystemAreItsBoundingBoxInTheMeridionalPlane) {
  ASSERT_EQ(ReadText(FoldDesign("", 1)), 1);
  // Worked by hand (DIAM is the semi-diameter): the first lens spans y -10..10
  // and z 0..5; the mirror (semi-diameter 14, drawn 0.16 * 14 = 2.24 thick
  // along its direction (0, -h, h)) reaches z 25 + (2.24 + 14) h and
  // y -(2.24 + 14) h; the lens after the fold spans y 30..35, z 15..35.
  const double h = std::sqrt(0.5);
  double zmin, zmax, ymin, ymax, rmax;
  ASSERT_GT(GetGlobalExtents(*ZmxSystems, zmin, zmax, ymin, ymax), 0);
  EXPECT_NEAR(zmin, 0, 1e-9);
  EXPECT_NEAR(zmax, 25 + 16.24 * h, 1e-9);
  EXPECT_NEAR(ymin, -16.24 * h, 1e-9);
  EXPECT_NEAR(ymax, 35, 1e-9);
  ASSERT_EQ(GetExtents(*ZmxSystems, zmin, zmax, rmax), 3);
  EXPECT_NEAR(zmax - zmin, 25 + 16.24 * h, 1e-9);
  EXPECT_NEAR(rmax, (35 + 16.24 * h) / 2, 1e-9);  // half the height of the box

  // Folded about y instead, the light leaves along -x: the mirror's rim
  // along its own x (h, 0, -h) reaches z 25 - 14 h and 25 + (2.24 + 14) h;
  // the lens after it stands across the axis at x -30..-35, its rim along
  // its own x (0, 0, -1) spanning z 15..35; nothing leaves the plane y = 0
  // but the rims across it, the mirror's to y ±14.
  ASSERT_EQ(ReadText(FoldDesign("", 1, "PARM 4 45")), 1);
  ASSERT_GT(GetGlobalExtents(*ZmxSystems, zmin, zmax, ymin, ymax), 0);
  EXPECT_NEAR(zmin, 0, 1e-9);
  EXPECT_NEAR(zmax, 25 + 16.24 * h, 1e-9);
  EXPECT_NEAR(ymin, -14, 1e-9);
  EXPECT_NEAR(ymax, 14, 1e-9);
  ExpectNear(Bodies()[2]->FPosition, {-30, 0, 25}, "lens after the fold about y");
}

// A double pass in a folded system is a retrace only where the return
// surfaces stand where the lens's faces stand: a return shifted along the
// axis alone (z) makes a body of its own, as one shifted across it would.
TEST_F(Fold, ADoublePassIsARetraceOnlyWhereItsFacesStand) {
  // A break of a whole turn folds nothing but makes the positions count.
  auto design = [](const char* back) {
    return Crlf({"VERS 1", "SURF 0", "DISZ 10", "SURF 1", "CURV 0.02", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10",
                 "SURF 2", "CURV -0.02", "DISZ 20", "DIAM 10", "SURF 3", "TYPE COORDBRK", "PARM 3 360", "DISZ 0",
                 "SURF 4", "GLAS MIRROR", "DIAM 12", "DISZ " + std::string(back), "SURF 5", "CURV -0.02", "DISZ -5",
                 "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 6", "CURV 0.02", "DISZ -30", "DIAM 10", "SURF 7",
                 "DIAM 1"});
  };
  ASSERT_EQ(ReadText(design("-20")), 1);
  ASSERT_TRUE(ZmxSystems->FFolded);
  EXPECT_EQ(Bodies().size(), 2u);  // the lens and the mirror: the way back is the lens again
  ASSERT_EQ(ReadText(design("-25")), 1);
  EXPECT_EQ(Bodies().size(), 3u);  // back 5 mm short of it: another lens there
}

}  // namespace
}  // namespace zmx
