// The side view of a lens system: the drawing list of its bodies in pixels,
// built once per selection or view size, and painted with integers only.
#pragma once

#include <array>
#include <vector>

#include "app/profile/RasterCanvas.h"
#include "zmxwrk/lens/ZmxSystem.h"

namespace zmx {

// One body of the drawing list. The left face has the smaller axial
// position; offsets are from the view centre, heights above the axis.
struct TDrTelo {
  TDrTelo* FNext = nullptr;
  int FLeftX = 0, FLeftH = 0, FLeftSag = 0, FLeftSagHalf = 0, FLeftSag67 = 0;
  int FRightX = 0, FRightH = 0, FRightSag = 0, FRightSagHalf = 0, FRightSag67 = 0;
  int FFill = 0;  // 0 air, 1 and 2 glass (alternating hatches), 3 mirror, 4 black; kAxisPath
  // A body of a folded system, turned into the meridional plane: its
  // outline as (offset along z, height above the centre) in pixels from the
  // view centre, the same 15 points the axial outline goes through; or,
  // for the kAxisPath record, the axis through the surfaces' vertices.
  // Empty for the bodies of systems without coordinate breaks.
  std::vector<std::array<int, 2>> FOutline;
};

// FFill of the record that carries a folded system's axis instead of a body.
inline constexpr int kAxisPath = -1;

struct TViewRect {
  int FViewLeft = 0, FViewTop = 0, FViewWidth = 0, FViewHeight = 0;
  int CentreX() const { return FViewLeft + FViewWidth / 2; }
  int CentreY() const { return FViewTop + FViewHeight / 2; }
};

// Destroys every record of the list and sets it to null.
void ClearDrawList(TDrTelo*& list);

// Rebuilds the list for system (null: none) in view; the list holds the
// bodies in reverse chain order. Empty when there are no usable extents.
void BuildDrawList(TDrTelo*& list, const TZmxSystem* system, const TViewRect& view);

// Where the fill of record d starts above the axis (the second seed of a
// body pinched at the axis mirrors it below), for the view centre cx, cy.
struct TSeed {
  int x, y, dy;
};
TSeed FillSeed(const TDrTelo& d, int cx, int cy);
// For an outline record: the seed between the upper (lower: false) half
// and six-sevenths points of both faces.
std::array<int, 2> OutlineSeed(const TDrTelo& d, int cx, int cy, bool upper);

// The painting steps of the window: outlines, hatched or solid fills, and
// the dash-dot axis; nothing at all for an empty list.
void PaintDrawList(TRasterCanvas& canvas, const TDrTelo* list, const TViewRect& view);

// One traced ray as the profile draws it: the points it runs through, in
// pixels from the view centre (offset along z, height above the centre),
// in the plane and at the scale of the bodies' drawing list.
struct TRayPath {
  size_t field = 0;  // its field, from 0: its colour
  std::vector<std::array<int, 2>> points;
};

// The rays of a meridional fan of each field of the system's design
// (raysPerField of them across the pupil), traced through the design's own
// surfaces; empty when it cannot be traced or draws nothing.
std::vector<TRayPath> BuildRayPaths(const TZmxSystem* system, const TViewRect& view, int raysPerField = 7);

// Draws the rays over a painted drawing list, within the view only, each
// field in a colour of its own (blue, green, red, ...).
void PaintRayPaths(TRasterCanvas& canvas, const std::vector<TRayPath>& paths, const TViewRect& view);
TColor RayColour(size_t field);

// Owns a drawing list for callers that are not the window.
class TDrawList {
 public:
  TDrawList() = default;
  TDrawList(const TDrawList&) = delete;
  TDrawList& operator=(const TDrawList&) = delete;
  ~TDrawList() { ClearDrawList(head_); }
  TDrTelo*& Head() { return head_; }
  const TDrTelo* Head() const { return head_; }

 private:
  TDrTelo* head_ = nullptr;
};

}  // namespace zmx
