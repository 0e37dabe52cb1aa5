#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/profile/Profile.h"
#include "zmxwrk/State.h"
#include "zmxwrk/lens/ZmxTelo.h"
#include "tests/lens/LensTestUtil.h"

namespace zmx {
namespace {


// A system whose bodies are given field by field, as assembly would leave them.
class Profile : public ::testing::Test {
 protected:
  void TearDown() override { ClearDrawList(list_); }

  void Bodies(const std::vector<test::BodyFields>& specs) {
    for (const test::BodyFields& s : specs) test::AddBody(system_, s);
  }
  std::vector<const TDrTelo*> Build(const TViewRect& view) {
    BuildDrawList(list_, &system_, view);
    std::vector<const TDrTelo*> v;
    for (const TDrTelo* d = list_; d; d = d->FNext) v.push_back(d);
    return v;
  }

  TZmxSystem system_{nullptr};
  TDrTelo* list_ = nullptr;
};

bool DashOn(int k) { return k % 24 < 9 || (k % 24 >= 15 && k % 24 < 18); }

// The worked plate: z 0 to 10, semi-diameters 12.5, in a 254 x 168 view of a
// 590 x 393 client area (view corner 332, 200; centre 459, 284).
TEST_F(Profile, WorkedPlate) {
  Bodies({{0, 10, 12.5, 12.5, 0, 0, 1, "N-BK7"}});
  const TViewRect view{332, 200, 254, 168};
  auto d = Build(view);
  ASSERT_EQ(d.size(), 1u);
  // scale = min(246 / 10, 164 / 25) = 6.56; mid 5.
  EXPECT_EQ(d[0]->FLeftX, -32);
  EXPECT_EQ(d[0]->FRightX, 32);
  EXPECT_EQ(d[0]->FLeftH, 82);
  EXPECT_EQ(d[0]->FRightH, 82);
  for (int sag : {d[0]->FLeftSag, d[0]->FLeftSagHalf, d[0]->FLeftSag67, d[0]->FRightSag, d[0]->FRightSagHalf,
                  d[0]->FRightSag67})
    EXPECT_EQ(sag, 0);
  EXPECT_EQ(d[0]->FFill, 1);
  const TSeed seed = FillSeed(*d[0], view.CentreX(), view.CentreY());
  EXPECT_EQ(view.CentreX(), 459);
  EXPECT_EQ(view.CentreY(), 284);
  EXPECT_EQ(seed.x, 459);
  EXPECT_EQ(seed.y, 229);  // dy = 164 * 19 / 56 = 55

  TRasterCanvas c(590, 393);
  PaintDrawList(c, list_, view);
  // Expected picture, worked out from the outline (427, 202)-(491, 366),
  // the backward hatch of the area seeded at (459, 229), and the dash-dot
  // axis from x 333 to 584 on row 284.
  for (int y = 0; y < 393; ++y)
    for (int x = 0; x < 590; ++x) {
      bool border = (x == 427 || x == 491) && y >= 202 && y <= 366;
      border = border || ((y == 202 || y == 366) && x >= 427 && x <= 491);
      bool inside = x > 427 && x < 491 && y > 202 && y < 366;
      bool hatch = inside && (x + y) % 8 == 7;
      bool axis = y == 284 && x >= 333 && x < 585 && DashOn(x - 333);
      ASSERT_EQ(c.Pixel(x, y), border || hatch || axis ? clBlack : clBtnFace) << x << "," << y;
    }
}

TEST_F(Profile, FillsAlternateOverGlassesOnly) {
  Bodies({{0, 2, 5, 5, 0, 0, 1, "N-BK7"},
          {3, 2, 5, 5, 0, 0, 1, ""},
          {6, 2, 5, 5, 0, 0, 1, "F2"},
          {9, 2, 5, 5, 0, 0, 1, "mirror"},
          {12, 2, 5, 5, 0, 0, 1, "N-BK7"},
          {15, 2, 5, 5, 0, 0, 1, "Black"},
          {18, 2, 5, 5, 0, 0, 1, "AIR"},
          {21, 2, 5, 5, 0, 0, 1, "SF5"}});
  auto d = Build({0, 0, 300, 100});
  std::vector<int> fills;
  for (auto it = d.rbegin(); it != d.rend(); ++it) fills.push_back((*it)->FFill);  // back to chain order
  EXPECT_EQ(fills, (std::vector<int>{1, 0, 2, 3, 1, 4, 0, 2}));
  EXPECT_GT(d.front()->FLeftX, d.back()->FLeftX);  // the list holds the last body first
}

TEST_F(Profile, ReversedBodyIsStoredWithItsFacesExchanged) {
  // Travelling back from z 10 to 4: face 2 (semi 4) is the left face.
  Bodies({{10, 6, 3, 4, 0, 0, -1, "N-BK7"}});
  auto d = Build({0, 0, 108, 104});  // scale min(100 / 6, 100 / 8) = 12.5, mid 7
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0]->FLeftX, -37);  // (4 - 7) * 12.5 = -37.5
  EXPECT_EQ(d[0]->FRightX, 37);
  EXPECT_EQ(d[0]->FLeftH, 50);
  EXPECT_EQ(d[0]->FRightH, 37);
}

TEST_F(Profile, SagsOfCurvedFacesInPixels) {
  // Biconvex, R 20 both sides, semi 10: sag at 10 = 20 - sqrt(300) = 2.6795,
  // at 5 = 20 - sqrt(375) = 0.6351, at 60/7 = 20 - sqrt(400 - 3600/49) = 1.9297;
  // the back face's curvature is stored times FDir, as assembly does.
  Bodies({{0, 8, 10, 10, 0.05, -0.05, 1, "N-BK7"}});
  auto d = Build({0, 0, 108, 44});  // scale min(100 / 13.359, 40 / 20) = 2
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0]->FLeftSag, 5);
  EXPECT_EQ(d[0]->FLeftSagHalf, 1);
  EXPECT_EQ(d[0]->FLeftSag67, 3);
  EXPECT_EQ(d[0]->FRightSag, -5);
  EXPECT_EQ(d[0]->FRightSagHalf, -1);
  EXPECT_EQ(d[0]->FRightSag67, -3);
  EXPECT_EQ(d[0]->FLeftH, 20);
}

// A curved face is drawn through a point every pixel of its height, on the
// circle itself (a face of a few millimetres is no polygon of a few
// segments); a face a refusal names is drawn in red dashes, the gaps
// cleared, while the other face stays as it was.
TEST_F(Profile, CurvedFacesAreDrawnSmoothAndAMarkedFaceDashed) {
  // The biconvex lens above: R 20 both sides, semi 10, at a scale of 2.
  TZmxTelo* b = test::AddBody(system_, {0, 8, 10, 10, 0.05, -0.05, 1, "N-BK7"});
  system_.FSurfaces = new TZmxSurf(nullptr, 1, "", 8, 0.05, 0, 10, "N-BK7");
  new TZmxSurf(system_.FSurfaces, 2, "", 0, -0.05, 0, 10, "");
  b->FFirstSurf = system_.FSurfaces;
  b->FKind = kLens;
  const TViewRect view{0, 0, 108, 44};
  const int cx = view.CentreX(), cy = view.CentreY();
  auto d = Build(view);
  ASSERT_EQ(d.size(), 1u);
  // The left face's sag at y pixels (y / 2 mm): 20 - sqrt(400 - h^2), in
  // pixels towards zero; the right face's the mirror of it.
  auto sag = [](int y) { return int(2 * (20 - std::sqrt(400 - (y / 2.0) * (y / 2.0)))); };
  const int leftX = d[0]->FLeftX, rightX = d[0]->FRightX;  // the list is built again below
  auto onLeft = [&](int y) { return std::array<int, 2>{cx + leftX + sag(y), cy - y}; };
  auto onRight = [&](int y) { return std::array<int, 2>{cx + rightX - sag(y), cy - y}; };
  TRasterCanvas plain(108, 44);
  PaintDrawList(plain, list_, view);
  for (int y = -19; y <= 19; ++y) {
    for (const auto& p : {onLeft(y), onRight(y)}) ASSERT_EQ(plain.Pixel(p[0], p[1]), clBlack) << y;
  }
  // Between the 15 points a polygon leaves the arc: 12 pixels up (6 mm) the
  // arc is 1.84 pixels from its vertex, pixel 1, where the chord of the
  // 15-point outline from 5 mm (1 pixel) to 60/7 mm (3 pixels) passes at 1.57.
  EXPECT_EQ(sag(12), 1);

  const TMarkedFaces marked{{1}, {}};
  BuildDrawList(list_, &system_, view, &marked);
  ASSERT_NE(list_, nullptr);
  EXPECT_TRUE(list_->FLeftMarked);
  EXPECT_FALSE(list_->FRightMarked);
  TRasterCanvas c(108, 44);
  PaintDrawList(c, list_, view);
  int red = 0, cleared = 0;
  for (int y = -19; y <= 19; ++y) {
    const auto l = onLeft(y), r = onRight(y);
    const TColor p = c.Pixel(l[0], l[1]);
    ASSERT_TRUE(p == kMarkedColour || p == clBtnFace) << y;
    (p == kMarkedColour ? red : cleared) += 1;
    ASSERT_EQ(c.Pixel(r[0], r[1]), clBlack) << y;
  }
  EXPECT_GT(red, cleared);  // 18 on, 6 off
  EXPECT_GT(cleared, 0);
  // The same list with its face marked whole by its body's first surface.
  const TMarkedFaces body{{}, {1}};
  BuildDrawList(list_, &system_, view, &body);
  EXPECT_TRUE(list_->FLeftMarked);
  EXPECT_TRUE(list_->FRightMarked);
  const TMarkedFaces other{{3}, {2}};
  BuildDrawList(list_, &system_, view, &other);
  EXPECT_FALSE(list_->FLeftMarked || list_->FRightMarked);
}

// Paints one hand-made record in a 100 x 100 view.
TRasterCanvas PaintOne(TDrTelo r) {
  TRasterCanvas c(100, 100);
  PaintDrawList(c, &r, {0, 0, 100, 100});
  return c;
}

TEST(ProfilePaint, ThinBodiesAreOutlinedButNotFilled) {
  // Half-height points one pixel apart, wide near the axis: the seed (60, 12)
  // lies inside, yet nothing is filled.
  TDrTelo thin;
  thin.FLeftX = 0, thin.FRightX = 20, thin.FLeftH = thin.FRightH = 56;
  thin.FLeftSagHalf = 10, thin.FRightSagHalf = -9;
  TDrTelo outlineOnly = thin;
  thin.FFill = 1;
  EXPECT_EQ(PaintOne(thin).Pixels(), PaintOne(outlineOnly).Pixels());
  TDrTelo wide = thin;
  wide.FRightSagHalf = -8;  // two pixels apart: filled
  EXPECT_NE(PaintOne(wide).Pixels(), PaintOne(outlineOnly).Pixels());
}

TEST(ProfilePaint, BrushOfEachFill) {
  const struct {
    int fill;
    bool (*covers)(int, int);
  } cases[] = {
      {1, [](int x, int y) { return (x + y) % 8 == 7; }},
      {2, [](int x, int y) { return x % 8 == y % 8; }},
      {3, [](int x, int y) { return (x + y) % 8 == 7 || x % 8 == y % 8; }},
      {4, [](int, int) { return true; }},
  };
  for (const auto& k : cases) {
    TDrTelo r;  // a 41 x 60 rectangle around the view centre (50, 50)
    r.FLeftX = -20, r.FRightX = 20, r.FLeftH = r.FRightH = 30, r.FFill = k.fill;
    TRasterCanvas c = PaintOne(r);
    for (int y = 21; y < 80; ++y)
      for (int x = 31; x < 70; ++x)
        if (y != 50) {
          ASSERT_EQ(c.Pixel(x, y), k.covers(x, y) ? clBlack : clBtnFace) << k.fill << ": " << x << "," << y;
        }
  }
}

TEST(ProfilePaint, BodyPinchedAtTheAxisIsFilledFromBothSeeds) {
  // Vertices one pixel apart, faces opening away from each other.
  TDrTelo r;
  r.FLeftX = 0, r.FRightX = 1, r.FLeftH = r.FRightH = 40;
  r.FLeftSag = -20, r.FLeftSagHalf = -10, r.FLeftSag67 = -17;
  r.FRightSag = 20, r.FRightSagHalf = 10, r.FRightSag67 = 17;
  r.FFill = 4;  // solid, so every inner pixel shows
  TRasterCanvas c = PaintOne(r);
  EXPECT_EQ(c.Pixel(50, 50 - 30), clBlack);  // seed (50, 23) above the axis
  EXPECT_EQ(c.Pixel(50, 50 + 30), clBlack);  // and its mirror below
  EXPECT_EQ(c.Pixel(50, 50 + 42), clBtnFace);  // beyond the outline
}

TEST_F(Profile, NothingWithoutASystemOrExtents) {
  TRasterCanvas c(50, 50);
  BuildDrawList(list_, nullptr, {0, 0, 50, 50});
  EXPECT_EQ(list_, nullptr);
  Bodies({{0, 0, 0, 0, 0, 0, 1, "N-BK7"}});  // no length, no diameter
  EXPECT_TRUE(Build({0, 0, 50, 50}).empty());
  PaintDrawList(c, list_, {0, 0, 50, 50});
  for (TColor p : c.Pixels()) ASSERT_EQ(p, clBtnFace);  // not even the axis
}

}  // namespace
}  // namespace zmx

namespace zmx {
namespace {

TEST(ProfileFolded, BodiesAreDrawnTurnedIntoTheMeridionalPlane) {
  ResetProcessState();
  ASSERT_EQ(test::ReadText(test::ReadBytes(test::DataPath("Fold.zmx"))), 1);
  const TViewRect view{0, 0, 254, 336};
  TDrawList list;
  BuildDrawList(list.Head(), ZmxSystems, view);
  // Head first: the lens after the fold, the mirror, the first lens, the axis.
  std::vector<const TDrTelo*> r;
  for (const TDrTelo* d = list.Head(); d; d = d->FNext) r.push_back(d);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[3]->FFill, kAxisPath);
  EXPECT_EQ(r[3]->FOutline.size(), 6u);  // surfaces 1, 2, 4, 6, 7 and 8: the breaks make none
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(r[k]->FOutline.size(), 15u);
    EXPECT_EQ(r[k]->FOutline.front(), r[k]->FOutline.back());
  }
  // The bodies' bounding box fits the view: every point of theirs within it
  // (the axis runs on to the image, which may lie outside).
  for (int k = 0; k < 3; ++k)
    for (const auto& p : r[k]->FOutline) {
      EXPECT_LE(std::abs(p[0]), 127 - 4 + 1);
      EXPECT_LE(std::abs(p[1]), 168 - 2 + 1);
    }
  EXPECT_EQ(r[0]->FFill, 2);  // the second glass body
  EXPECT_EQ(r[1]->FFill, 3);
  // The first lens travels along z: its vertices differ along the view's x,
  // by 5 mm; the lens after the fold travels up the view (+y): its
  // vertices differ in height by 5 mm and not at all along x.
  const auto& first = r[2]->FOutline;
  const auto& after = r[0]->FOutline;
  EXPECT_EQ(first[0][1], first[7][1]);
  EXPECT_GT(first[7][0] - first[0][0], 0);
  EXPECT_EQ(after[0][0], after[7][0]);
  EXPECT_NEAR(after[7][1] - after[0][1], first[7][0] - first[0][0], 1);
  // Its rims, 10 mm from the axis, stand out along the view's x, twice as
  // far as its faces lie apart.
  EXPECT_NEAR(after[3][0] - after[0][0], 2 * (after[7][1] - after[0][1]), 2);
  EXPECT_NEAR(first[3][1] - first[0][1], 2 * (first[7][0] - first[0][0]), 2);
  // The lens after the fold lies above the first lens and to its right.
  EXPECT_GT(after[0][1], first[0][1]);
  EXPECT_GT(after[0][0], first[0][0]);

  TRasterCanvas canvas(254, 336);
  PaintDrawList(canvas, list.Head(), view);
  // The hatch inside the lens after the fold: black pixels around its seed.
  const auto seed = OutlineSeed(*r[0], view.CentreX(), view.CentreY(), true);
  int ink = 0;
  for (int y = seed[1] - 8; y < seed[1] + 8; ++y)
    for (int x = seed[0] - 8; x < seed[0] + 8; ++x) ink += canvas.Pixel(x, y) == clBlack;
  EXPECT_GT(ink, 10);
  ResetProcessState();
}

TEST(ProfileFolded, ABodySeenEdgeOnIsDrawnAsALineAndNeverFilled) {
  // The break turns the lens after it by 45 degrees and spins it about its
  // axis by 90: its heights go across the drawing plane, and its outline is
  // one slanted line, drawn and never filled.
  ResetProcessState();
  ASSERT_EQ(test::ReadText(test::ReadBytes(test::DataPath("EdgeOn.zmx"))), 1);
  const TViewRect view{0, 0, 254, 336};
  TDrawList list;
  BuildDrawList(list.Head(), ZmxSystems, view);
  TDrTelo* edge = list.Head();
  ASSERT_EQ(edge->FOutline.size(), 15u);
  EXPECT_GT(std::abs(edge->FOutline[1][1] - edge->FOutline[6][1]), 1);  // the faces apart: the old fill condition holds
  ASSERT_GT(edge->FFill, 0);

  TRasterCanvas filled(254, 336);
  PaintDrawList(filled, list.Head(), view);
  const int fill = edge->FFill;
  edge->FFill = 0;
  TRasterCanvas drawn(254, 336);
  PaintDrawList(drawn, list.Head(), view);
  edge->FFill = fill;
  EXPECT_EQ(filled.Pixels(), drawn.Pixels());
  // The line itself is there, from face to face.
  const auto& o = edge->FOutline;
  EXPECT_EQ(filled.Pixel(view.CentreX() + o[0][0], view.CentreY() - o[0][1]), clBlack);
  EXPECT_EQ(filled.Pixel(view.CentreX() + (o[0][0] + o[7][0]) / 2, view.CentreY() - (o[0][1] + o[7][1]) / 2) == clBlack ||
                filled.Pixel(view.CentreX() + (o[0][0] + o[7][0]) / 2 + 1, view.CentreY() - (o[0][1] + o[7][1]) / 2) == clBlack,
            true);
  // The lens before the break, which encloses an area, is still hatched.
  const TDrTelo* first = edge->FNext;
  ASSERT_EQ(first->FFill, 1);
  const auto inside = OutlineSeed(*first, view.CentreX(), view.CentreY(), true);
  int ink = 0;
  for (int y = inside[1] - 4; y <= inside[1] + 4; ++y)
    for (int x = inside[0] - 4; x <= inside[0] + 4; ++x) ink += filled.Pixel(x, y) == clBlack;
  EXPECT_GT(ink, 5);
  ResetProcessState();
}


// The fan of traced rays over the profile: in the bodies' plane and scale,
// each field in its colour, within the view only.
TEST(ProfileRays, AFanOfEachFieldInItsColourWithinTheView) {
  ResetProcessState();
  // A singlet of R 50 and -50, 5 mm of n 1.5 (f 50.8 mm), image surface at its focus 49.15 mm behind it.
  const std::string text = "VERS 1\r\nWAVL 0.5875618\r\nENPD 8\r\nFTYP 0 0 2 1 0 0 0\r\nYFLN 0 3\r\n" +
                           test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "CURV 0.02", "DISZ 5",
                                       "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 2", "CURV -0.02", "DISZ 49.15",
                                       "DIAM 10", "SURF 3", "DIAM 5"});
  ASSERT_EQ(test::ReadText(text), 1);
  // A view long enough to hold the focus beside the lens.
  const TViewRect view{10, 20, 300, 60};
  const std::vector<TRayPath> rays = BuildRayPaths(ZmxSystems, view, 5);
  ASSERT_EQ(rays.size(), 10u);
  for (size_t k = 0; k < rays.size(); ++k) {
    EXPECT_EQ(rays[k].field, k / 5);
    EXPECT_EQ(rays[k].points.size(), 4u);  // its start, two faces, the image surface
  }
  // The axial fan meets at one point on the axis: the focus, right of the lens.
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_NEAR(rays[k].points.back()[1], 0, 1) << k;
    EXPECT_EQ(rays[k].points.back()[0], rays[0].points.back()[0]);
    EXPECT_GT(rays[k].points.back()[0], rays[k].points[2][0]);
  }
  TRasterCanvas canvas(400, 120);
  PaintRayPaths(canvas, rays, view);
  int blue = 0, green = 0, outside = 0;
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x) {
      const TColor c = canvas.Pixel(x, y);
      const bool in = x >= view.FViewLeft && x < view.FViewLeft + view.FViewWidth && y >= view.FViewTop &&
                      y < view.FViewTop + view.FViewHeight;
      if (c != clBtnFace && !in) ++outside;
      blue += c == RayColour(0);
      green += c == RayColour(1);
    }
  EXPECT_GT(blue, 100);
  EXPECT_GT(green, 100);
  EXPECT_EQ(outside, 0);
  EXPECT_NE(RayColour(0), RayColour(1));
  // A design that cannot be traced draws no ray.
  ASSERT_EQ(test::ReadText(test::Design("ENPD 0\r\n")), 1);
  EXPECT_TRUE(BuildRayPaths(ZmxSystems, view).empty());
  EXPECT_TRUE(BuildRayPaths(nullptr, view).empty());
  ResetProcessState();
}

}  // namespace
}  // namespace zmx
