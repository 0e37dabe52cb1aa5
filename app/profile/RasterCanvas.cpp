/*
 * Draws lines, hatches and fills into one row-major pixel vector and turns it into PNG bytes.
 * MoveTo and LineTo share the pen position and the dash phase; LineTo sends its points through
 * Plot, which asks the pen style whether the pixel is drawn. FloodFill collects an area first and
 * then lets BrushCovers decide which of its pixels take the brush colour. SetPixel drops points
 * outside the buffer, so lines may run beyond the edges.
 */
#include "app/profile/RasterCanvas.h"

#include <cstdlib>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace zmx {

namespace {

// The cosmetic dash-dot pen of the Windows canvas: 9 on, 6 off, 3 on, 6 off.
bool DashDotOn(int pos) {
  // The pattern repeats after 9 + 6 + 3 + 6 = 24 pixels: position 40 gives 16, inside the short
  // dash from 15 to 17, so it is on.
  int p = pos % 24;
  return p < 9 || (p >= 15 && p < 18);
}

// The cosmetic dashed pen: 18 on, 6 off.
bool DashOn(int pos) { return pos % 24 < 18; }

}  // namespace

TRasterCanvas::TRasterCanvas(int width, int height, TColor background)
    : width_(width > 0 ? width : 0),
      height_(height > 0 ? height : 0),
      pixels_(size_t(width_) * size_t(height_), background) {}

void TRasterCanvas::MoveTo(int x, int y) {
  penX_ = x;
  penY_ = y;
  dashPos_ = 0;
}

void TRasterCanvas::Plot(int x, int y) {
  bool on = PenStyle == TPenStyle::psSolid || (PenStyle == TPenStyle::psDash ? DashOn(dashPos_) : DashDotOn(dashPos_));
  // The phase also advances for gaps and for pixels outside the buffer, so clipping does not shift
  // the pattern.
  ++dashPos_;
  if (on) SetPixel(x, y, PenColor);
}

void TRasterCanvas::LineTo(int x, int y) {
  // Bresenham in 64 bits, so that no coordinate of the int range overflows.
  int64_t x0 = penX_, y0 = penY_;
  const int64_t dx = std::llabs(int64_t(x) - x0), dy = -std::llabs(int64_t(y) - y0);
  const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  int64_t err = dx + dy;
  while (x0 != x || y0 != y) {
    Plot(int(x0), int(y0));
    // Both tests use the error from before the step, so one pass can move diagonally. From (0,0)
    // to (3,1) this plots (0,0), (1,0) and (2,1), and stops at the end point undrawn.
    int64_t e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
  penX_ = x;
  penY_ = y;
}

TColor TRasterCanvas::Pixel(int x, int y) const {
  return Inside(x, y) ? pixels_[size_t(y) * size_t(width_) + size_t(x)] : kNoColor;
}

void TRasterCanvas::SetPixel(int x, int y, TColor c) {
  if (Inside(x, y)) pixels_[size_t(y) * size_t(width_) + size_t(x)] = c;
}

bool TRasterCanvas::BrushCovers(int x, int y) const {
  const int u = x & 7, v = y & 7;
  switch (BrushStyle) {
    case TBrushStyle::bsSolid: return true;
    case TBrushStyle::bsBDiagonal: return u + v == 7;  // '/'
    case TBrushStyle::bsFDiagonal: return u == v;      // '\'
    case TBrushStyle::bsDiagCross: return u + v == 7 || u == v;
  }
  return true;
}

void TRasterCanvas::FloodFill(int x, int y, TColor colour) {
  if (!Inside(x, y) || Pixel(x, y) != colour) return;
  // Span fill with an explicit stack: the area is found first (a visited
  // mark per pixel), then painted, so brush lines of the seed's colour do
  // not stop the fill; each pixel is handled a bounded number of times.
  std::vector<uint8_t> seen(pixels_.size(), 0);
  std::vector<std::pair<int, int>> stack{{x, y}};
  std::vector<size_t> area;
  auto matches = [&](int px, int py) {
    size_t i = size_t(py) * size_t(width_) + size_t(px);
    return !seen[i] && pixels_[i] == colour;
  };
  while (!stack.empty()) {
    auto [sx, sy] = stack.back();
    stack.pop_back();
    // A pixel can be stacked from several neighbouring spans, so it is tested again when taken
    // off.
    if (!matches(sx, sy)) continue;
    int l = sx, r = sx;
    while (l > 0 && matches(l - 1, sy)) --l;
    while (r + 1 < width_ && matches(r + 1, sy)) ++r;
    for (int px = l; px <= r; ++px) {
      size_t i = size_t(sy) * size_t(width_) + size_t(px);
      seen[i] = 1;
      area.push_back(i);
    }
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= height_) continue;
      // One seed per run is enough, since popping it widens the run both ways: matches at 2, 3 and
      // 5 stack 2 and 5.
      bool inRun = false;
      for (int px = l; px <= r; ++px) {
        bool m = matches(px, ny);
        if (m && !inRun) stack.push_back({px, ny});
        inRun = m;
      }
    }
  }
  // Pixels between the hatch lines keep their old colour.
  for (size_t i : area)
    if (BrushCovers(int(i % size_t(width_)), int(i / size_t(width_)))) pixels_[i] = BrushColor;
}

std::string TRasterCanvas::EncodePng() const {
  std::vector<unsigned char> rgb;
  rgb.reserve(pixels_.size() * 3);
  for (TColor c : pixels_) {
    rgb.push_back((unsigned char)((c >> 16) & 0xFF));
    rgb.push_back((unsigned char)((c >> 8) & 0xFF));
    rgb.push_back((unsigned char)(c & 0xFF));
  }
  std::string out;
  auto sink = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
  };
  // A canvas without pixels gives an empty string, not a PNG.
  if (width_ == 0 || height_ == 0) return out;
  stbi_write_png_to_func(sink, &out, width_, height_, 3, rgb.data(), width_ * 3);
  return out;
}

}  // namespace zmx
