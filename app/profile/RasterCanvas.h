// A pixel buffer with exactly the drawing operations the lens profile needs,
// giving the observable results of the Windows canvas the window stands on:
// width-1 pens (solid, dash-dot or dashed) whose lines leave out their end point,
// 8 x 8 hatch brushes aligned to the canvas origin, pixel reading and flood
// fill of the 4-connected area of one colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zmx {

using TColor = uint32_t;  // 0x00RRGGBB
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clBtnFace = 0xF0F0F0;  // the window's button-face colour
inline constexpr TColor kNoColor = 0xFFFFFFFF;  // what a pixel outside the buffer reads as

enum class TPenStyle { psSolid, psDashDot, psDash };
enum class TBrushStyle { bsSolid, bsBDiagonal, bsFDiagonal, bsDiagCross };

class TRasterCanvas {
 public:
  TRasterCanvas(int width, int height, TColor background = clBtnFace);

  int Width() const { return width_; }
  int Height() const { return height_; }

  TColor PenColor = clBlack;
  TPenStyle PenStyle = TPenStyle::psSolid;
  TColor BrushColor = clBlack;
  TBrushStyle BrushStyle = TBrushStyle::bsSolid;

  void MoveTo(int x, int y);
  // Draws from the pen position to (x, y), leaving (x, y) itself out; the
  // dash-dot pattern runs on across lines and starts afresh at MoveTo.
  void LineTo(int x, int y);

  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor c);

  // Surface mode: paints the 4-connected area of colour around (x, y) with
  // the brush; nothing when the seed is outside or not of that colour.
  void FloodFill(int x, int y, TColor colour);

  // Whether the brush pattern covers (x, y): hatches are aligned to the origin.
  bool BrushCovers(int x, int y) const;

  const std::vector<TColor>& Pixels() const { return pixels_; }
  // The PNG file's bytes (8-bit RGB).
  std::string EncodePng() const;

 private:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  void Plot(int x, int y);

  int width_, height_;
  std::vector<TColor> pixels_;
  int penX_ = 0, penY_ = 0;
  int dashPos_ = 0;  // pixels drawn since the last MoveTo, for the pattern's phase
};

}  // namespace zmx
