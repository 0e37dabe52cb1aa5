#include <gtest/gtest.h>

#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "app/profile/RasterCanvas.h"

namespace zmx {
namespace {

constexpr TColor kBg = clBtnFace;

// The pixels of one row as a string: '#' black, '.' background.
std::string Row(const TRasterCanvas& c, int y, int from, int to) {
  std::string s;
  for (int x = from; x < to; ++x) s += c.Pixel(x, y) == clBlack ? '#' : c.Pixel(x, y) == kBg ? '.' : '?';
  return s;
}

TEST(RasterCanvas, LinesLeaveOutTheirEndPointAndAreClipped) {
  TRasterCanvas c(10, 10);
  EXPECT_EQ(c.Pixel(0, 0), kBg);
  c.MoveTo(2, 1);
  c.LineTo(6, 1);
  EXPECT_EQ(Row(c, 1, 0, 10), "..####....");
  c.MoveTo(1, 3);
  c.LineTo(1, 3);  // a line to its own start draws nothing
  EXPECT_EQ(Row(c, 3, 0, 10), "..........");
  c.MoveTo(-5, 5);
  c.LineTo(3, 5);
  EXPECT_EQ(Row(c, 5, 0, 10), "###.......");
  c.LineTo(3, 100);  // runs on from the pen position, out of the buffer
  EXPECT_EQ(c.Pixel(3, 5), clBlack);
  EXPECT_EQ(c.Pixel(3, 9), clBlack);
  EXPECT_EQ(c.Pixel(-1, 0), kNoColor);
  EXPECT_EQ(c.Pixel(10, 0), kNoColor);
  // A closed outline draws every vertex once: a 3 x 3 square has 8 pixels.
  TRasterCanvas sq(5, 5);
  sq.MoveTo(1, 1);
  for (auto [x, y] : {std::pair{3, 1}, {3, 3}, {1, 3}, {1, 1}}) sq.LineTo(x, y);
  EXPECT_EQ(Row(sq, 1, 0, 5) + Row(sq, 2, 0, 5) + Row(sq, 3, 0, 5), ".###." ".#.#." ".###.");
  // Diagonal: one pixel per step.
  TRasterCanvas d(4, 4);
  d.MoveTo(0, 0);
  d.LineTo(3, 3);
  EXPECT_EQ(Row(d, 0, 0, 4) + Row(d, 1, 0, 4) + Row(d, 2, 0, 4) + Row(d, 3, 0, 4), "#..." ".#.." "..#." "....");
}

TEST(RasterCanvas, DashDotPhaseRunsOnAcrossLinesAndRestartsAtMove) {
  // The Windows cosmetic dash-dot: 9 on, 6 off, 3 on, 6 off.
  const std::string period = "#########......###......";
  TRasterCanvas c(60, 3);
  c.PenStyle = TPenStyle::psDashDot;
  c.MoveTo(0, 0);
  c.LineTo(48, 0);
  EXPECT_EQ(Row(c, 0, 0, 48), period + period);
  c.MoveTo(0, 1);
  c.LineTo(10, 1);
  c.LineTo(40, 1);
  EXPECT_EQ(Row(c, 1, 0, 40), (period + period).substr(0, 40));
  c.MoveTo(5, 2);  // a move restarts the pattern at the new position
  c.LineTo(29, 2);
  EXPECT_EQ(Row(c, 2, 5, 29), period);
  // Gaps keep what was there.
  TRasterCanvas g(24, 1, 0x112233);
  g.PenStyle = TPenStyle::psDashDot;
  g.MoveTo(0, 0);
  g.LineTo(24, 0);
  EXPECT_EQ(g.Pixel(10, 0), 0x112233u);
}

TEST(RasterCanvas, HatchesAreAlignedToTheOrigin) {
  struct Case {
    TBrushStyle style;
    bool (*covers)(int, int);
  };
  const Case cases[] = {
      {TBrushStyle::bsBDiagonal, [](int x, int y) { return (x + y) % 8 == 7; }},  // '/'
      {TBrushStyle::bsFDiagonal, [](int x, int y) { return x % 8 == y % 8; }},    // '\'
      {TBrushStyle::bsDiagCross, [](int x, int y) { return (x + y) % 8 == 7 || x % 8 == y % 8; }},
      {TBrushStyle::bsSolid, [](int, int) { return true; }},
  };
  for (const Case& k : cases) {
    for (auto [sx, sy] : {std::pair{0, 0}, {5, 9}, {16, 3}}) {
      TRasterCanvas c(20, 12);
      c.BrushStyle = k.style;
      c.FloodFill(sx, sy, kBg);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
          ASSERT_EQ(c.Pixel(x, y), k.covers(x, y) ? clBlack : kBg)
              << "style " << int(k.style) << " seed " << sx << "," << sy << " at " << x << "," << y;
    }
  }
}

TEST(RasterCanvas, FloodFillStaysInsideOutlinesAndTheBuffer) {
  // A wall at x = 4 across the buffer: the fill from the left stops there and
  // does not wrap from one row's end into the next row.
  TRasterCanvas c(10, 6);
  c.MoveTo(4, 0);
  c.LineTo(4, 6);
  c.FloodFill(0, 0, kBg);
  for (int y = 0; y < 6; ++y) EXPECT_EQ(Row(c, y, 0, 10), "#####.....") << y;
  // A closed outline bounds the area; 4-connected, so a diagonal gap holds.
  TRasterCanvas o(9, 9);
  o.MoveTo(1, 1);
  for (auto [x, y] : {std::pair{7, 1}, {7, 7}, {1, 7}, {1, 1}}) o.LineTo(x, y);
  o.SetPixel(7, 7, kBg);  // opens a corner only diagonally
  o.SetPixel(8, 8, kBg);
  o.FloodFill(4, 4, kBg);
  EXPECT_EQ(Row(o, 0, 0, 9), ".........");
  EXPECT_EQ(Row(o, 4, 0, 9), ".#######.");
  EXPECT_EQ(o.Pixel(7, 7), kBg);
  EXPECT_EQ(o.Pixel(8, 8), kBg);
  // Seeds outside the buffer or of another colour paint nothing.
  TRasterCanvas n(4, 4);
  n.FloodFill(-1, 0, kBg);
  n.FloodFill(4, 0, kBg);
  n.FloodFill(0, 0, 0x123456);
  EXPECT_EQ(Row(n, 0, 0, 4) + Row(n, 3, 0, 4), "........");
  // A large area fills without recursion.
  TRasterCanvas big(3000, 3000);
  big.FloodFill(1500, 1500, kBg);
  EXPECT_EQ(big.Pixel(2999, 2999), clBlack);
  EXPECT_EQ(big.Pixel(0, 0), clBlack);
}

TEST(RasterCanvas, PngHoldsThePixels) {
  TRasterCanvas c(7, 3);
  c.MoveTo(0, 1);
  c.LineTo(5, 1);
  c.SetPixel(6, 2, 0x10A0FF);
  std::string png = c.EncodePng();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  int w, h, n;
  unsigned char* rgb = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()), int(png.size()), &w,
                                             &h, &n, 3);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      const unsigned char* p = rgb + 3 * (y * 7 + x);
      TColor got = TColor(p[0]) << 16 | TColor(p[1]) << 8 | p[2];
      EXPECT_EQ(got, c.Pixel(x, y)) << x << "," << y;
    }
  stbi_image_free(rgb);
}

}  // namespace
}  // namespace zmx
