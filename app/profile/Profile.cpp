#include "app/profile/Profile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/CText.h"
#include "zmxwrk/lens/Extents.h"
#include "zmxwrk/lens/Trace.h"
#include "zmxwrk/lens/ZmxTelo.h"

namespace zmx {

namespace {

// Millimetres to pixels, truncated towards zero. A value beyond the int
// range (a sag of a wildly curved face) is held at a bound far outside any
// view instead of overflowing.
int ToPixels(double mm, double scale) {
  constexpr double kBound = 1e6;
  double v = mm * scale;
  if (!(v == v)) return 0;
  if (v > kBound) v = kBound;
  if (v < -kBound) v = -kBound;
  return int(v);
}

// The scale that fits length by height into the view with its proportions
// kept: the smaller of the two, leaving 4 pixels free left and right and 2
// above and below.
double FitScale(const TViewRect& view, double length, double height) {
  const double scaleX = (view.FViewWidth - 8) / length;
  const double scaleY = (view.FViewHeight - 4) / height;
  return scaleX > scaleY ? scaleY : scaleX;
}

struct Face {
  double z, r, sag, sagHalf, sag67;
};

Face MakeFace(double z, double r, double curv, double conic, int dir) {
  return {z, r, ConicSag(curv, conic, r) * dir, ConicSag(curv, conic, r * 0.5) * dir,
          ConicSag(curv, conic, 6 * r / 7) * dir};
}

int FillOf(const std::string& material, int& glassCounter) {
  if (material.empty() || EqualsNoCase(material, "AIR")) return 0;
  if (EqualsNoCase(material, "MIRROR")) return 3;
  if (EqualsNoCase(material, "BLACK")) return 4;
  int fill = glassCounter;
  glassCounter = glassCounter == 1 ? 2 : 1;
  return fill;
}

TBrushStyle BrushOf(int fill) {
  switch (fill) {
    case 1: return TBrushStyle::bsBDiagonal;
    case 2: return TBrushStyle::bsFDiagonal;
    case 3: return TBrushStyle::bsDiagCross;
    default: return TBrushStyle::bsSolid;
  }
}

}  // namespace

void ClearDrawList(TDrTelo*& list) {
  while (list) {
    TDrTelo* next = list->FNext;
    delete list;
    list = next;
  }
}

namespace {

// The heights, as fractions of a face's semi-diameter, of the 15 outline
// points: up the first face, down the second, up the first again.
struct OutlineStep {
  int face;
  int num, den;  // fraction num / den of the semi-diameter (signed)
};
constexpr OutlineStep kOutline[15] = {{1, 0, 1},  {1, 1, 2},   {1, 6, 7},   {1, 1, 1},   {2, 1, 1},
                                      {2, 6, 7},  {2, 1, 2},   {2, 0, 1},   {2, -1, 2},  {2, -6, 7},
                                      {2, -1, 1}, {1, -1, 1},  {1, -6, 7},  {1, -1, 2},  {1, 0, 1}};

// The surfaces a body's faces are: its first, and the next one for a lens
// of two faces (a mirror or a BLACK face is one surface).
void FaceSurfaces(const TZmxTelo& b, long& first, long& second) {
  first = second = b.FFirstSurf ? b.FFirstSurf->FIndex : -1;
  const bool twoFaces = b.FKind == kLens || b.FKind == kLensMirrorBack || b.FKind == kLensBlackBack;
  if (twoFaces && b.FFirstSurf && b.FFirstSurf->FNext) second = b.FFirstSurf->FNext->FIndex;
}

// Whether face 1 and face 2 of b are marked.
void MarksOf(const TZmxTelo& b, const TMarkedFaces* marked, bool& face1, bool& face2) {
  face1 = face2 = false;
  if (!marked || marked->Empty()) return;
  long first, second;
  FaceSurfaces(b, first, second);
  auto has = [](const std::vector<long>& v, long n) { return std::find(v.begin(), v.end(), n) != v.end(); };
  const bool whole = has(marked->bodies, first);
  face1 = whole || has(marked->surfaces, first);
  face2 = whole || has(marked->surfaces, second);
}

// The pixel rows of a face of semi-diameter semi at this scale: a point
// every pixel of height from -rim to rim, the rim itself at the
// semi-diameter, so that the face meets the rim lines of its outline.
template <class Point>
std::vector<std::array<int, 2>> FaceCurve(double semi, double scale, const Point& point) {
  const int rim = ToPixels(semi, scale);
  std::vector<std::array<int, 2>> curve;
  if (rim <= 0) {
    curve.push_back(point(0.0));
    return curve;
  }
  curve.reserve(size_t(2 * rim + 1));
  for (int y = -rim; y <= rim; ++y)
    curve.push_back(point(y == rim ? semi : y == -rim ? -semi : y / scale));
  return curve;
}

// Folded systems: every body's outline and the axis, in the plane of the
// bounding box of the global coordinates.
void BuildFoldedList(TDrTelo*& list, const TZmxSystem& system, const TViewRect& view, const TMarkedFaces* marked) {
  double zmin, zmax, ymin, ymax;
  if (GetGlobalExtents(system, zmin, zmax, ymin, ymax) < 1) return;
  const double scale = FitScale(view, zmax - zmin, ymax - ymin);
  const double midZ = (zmax + zmin) * 0.5, midY = (ymax + ymin) * 0.5;
  auto pixel = [&](const TVec3& p) { return std::array<int, 2>{ToPixels(p[2] - midZ, scale), ToPixels(p[1] - midY, scale)}; };
  auto* axis = new TDrTelo;
  axis->FFill = kAxisPath;
  for (const TZmxSurf* s = system.FSurfaces ? system.FSurfaces->FNext : nullptr; s; s = s->FNext)
    axis->FOutline.push_back(pixel(s->FVertex));
  axis->FNext = list;
  list = axis;
  int counter = 1;
  for (const TZmxTelo* b = system.FBodies; b; b = b->FNext) {
    auto* r = new TDrTelo;
    for (const OutlineStep& st : kOutline) {
      const double semi = st.face == 1 ? b->FSemi1 : b->FSemi2;
      r->FOutline.push_back(pixel(FacePoint(*b, st.face, 0, semi * st.num / st.den)));
    }
    for (int face : {1, 2}) {
      auto& curve = face == 1 ? r->FLeftCurve : r->FRightCurve;
      curve = FaceCurve(face == 1 ? b->FSemi1 : b->FSemi2, scale,
                        [&](double h) { return pixel(FacePoint(*b, face, 0, h)); });
    }
    MarksOf(*b, marked, r->FLeftMarked, r->FRightMarked);
    r->FFill = FillOf(b->FMaterialName, counter);
    r->FNext = list;
    list = r;
  }
}

// Whether the points of an outline all lie on one line: such an outline
// encloses nothing, so its seed would land on it or outside every body.
bool EnclosesNoArea(const std::vector<std::array<int, 2>>& o) {
  size_t k = 1;
  while (k < o.size() && o[k] == o[0]) ++k;
  if (k == o.size()) return true;
  const long long dx = o[k][0] - o[0][0], dy = o[k][1] - o[0][1];
  for (const auto& p : o)
    if (dx * (p[1] - o[0][1]) - dy * (p[0] - o[0][0]) != 0) return false;
  return true;
}

// The outline through both faces' curves: up the left face from its
// vertex, down the right face, back up the left face to its vertex.
void PaintCurves(TRasterCanvas& c, const TDrTelo& d, int cx, int cy) {
  const auto& l = d.FLeftCurve;
  const auto& r = d.FRightCurve;
  const size_t mid = (l.size() - 1) / 2;
  c.MoveTo(cx + l[mid][0], cy - l[mid][1]);
  for (size_t k = mid + 1; k < l.size(); ++k) c.LineTo(cx + l[k][0], cy - l[k][1]);
  for (size_t k = r.size(); k-- > 0;) c.LineTo(cx + r[k][0], cy - r[k][1]);
  for (size_t k = 0; k <= mid; ++k) c.LineTo(cx + l[k][0], cy - l[k][1]);
}

bool HasCurves(const TDrTelo& d) { return !d.FLeftCurve.empty() && !d.FRightCurve.empty(); }

// A marked face over what is painted: red dashes, the gaps between them
// cleared to the background, so that it stands apart from every other face.
void PaintMarkedFace(TRasterCanvas& c, const std::vector<std::array<int, 2>>& curve, int cx, int cy, TColor background) {
  if (curve.empty()) return;
  const TColor pen = c.PenColor;
  // Two pixels wide, so that the dashes show at every scale.
  for (int pass = 0; pass < 3; ++pass) {
    const TColor colour = pass == 0 ? background : kMarkedColour;
    const int dx = pass == 2 ? -1 : 0;
    c.PenColor = colour;
    c.PenStyle = pass == 0 ? TPenStyle::psSolid : TPenStyle::psDash;
    c.MoveTo(cx + curve[0][0] + dx, cy - curve[0][1]);
    for (size_t k = 1; k < curve.size(); ++k) c.LineTo(cx + curve[k][0] + dx, cy - curve[k][1]);
  }
  c.PenColor = pen;
  c.PenStyle = TPenStyle::psSolid;
}

void PaintOutline(TRasterCanvas& c, const TDrTelo& d, int cx, int cy) {
  const auto& o = d.FOutline;
  if (HasCurves(d)) {
    PaintCurves(c, d, cx, cy);
  } else {
    c.MoveTo(cx + o[0][0], cy - o[0][1]);
    for (size_t k = 1; k < o.size(); ++k) c.LineTo(cx + o[k][0], cy - o[k][1]);
  }
  auto apart = [&](size_t a, size_t b) { return std::max(std::abs(o[a][0] - o[b][0]), std::abs(o[a][1] - o[b][1])); };
  // As the axial outline: filled when the half-height points of the two
  // faces are more than a pixel apart, from both sides when the vertices touch.
  if (o.size() != 15 || apart(1, 6) <= 1 || d.FFill <= 0 || EnclosesNoArea(o)) return;
  c.BrushStyle = BrushOf(d.FFill);
  const std::array<int, 2> up = OutlineSeed(d, cx, cy, true);
  const TColor seed = c.Pixel(up[0], up[1]);
  c.FloodFill(up[0], up[1], seed);
  if (apart(0, 7) < 2) {
    const std::array<int, 2> down = OutlineSeed(d, cx, cy, false);
    c.FloodFill(down[0], down[1], seed);
  }
}

}  // namespace

std::array<int, 2> OutlineSeed(const TDrTelo& d, int cx, int cy, bool upper) {
  const auto& o = d.FOutline;
  const size_t k[4] = {upper ? 1u : 13u, upper ? 2u : 12u, upper ? 5u : 9u, upper ? 6u : 8u};
  int x = 0, y = 0;
  for (size_t i : k) x += cx + o[i][0], y += cy - o[i][1];
  return {x / 4, y / 4};
}

void BuildDrawList(TDrTelo*& list, const TZmxSystem* system, const TViewRect& view, const TMarkedFaces* marked) {
  ClearDrawList(list);
  if (!system) return;
  if (system->FFolded) return BuildFoldedList(list, *system, view, marked);
  double zmin, zmax, rmax;
  if (GetExtents(*system, zmin, zmax, rmax) < 1 || !(zmax > zmin) || !(rmax > 0)) return;
  const double scale = FitScale(view, zmax - zmin, 2 * rmax);
  const double mid = (zmax + zmin) * 0.5;
  int counter = 1;
  for (const TZmxTelo* b = system->FBodies; b; b = b->FNext) {
    TDrTelo* r = new TDrTelo;
    Face left = MakeFace(b->FZ, b->FSemi1, b->FCurv1, b->FConic1, b->FDir);
    Face right = MakeFace(b->FDir * b->FThickness + b->FZ, b->FSemi2, b->FCurv2, b->FConic2, b->FDir);
    struct Conic {
      double curv, conic;
    } leftConic{b->FCurv1, b->FConic1}, rightConic{b->FCurv2, b->FConic2};
    MarksOf(*b, marked, r->FLeftMarked, r->FRightMarked);
    if (right.z < left.z) {
      std::swap(left, right);
      std::swap(leftConic, rightConic);
      std::swap(r->FLeftMarked, r->FRightMarked);
    }
    r->FLeftX = ToPixels(left.z - mid, scale);
    r->FRightX = ToPixels(right.z - mid, scale);
    r->FLeftH = ToPixels(left.r, scale);
    r->FRightH = ToPixels(right.r, scale);
    r->FLeftSag = ToPixels(left.sag, scale);
    r->FLeftSagHalf = ToPixels(left.sagHalf, scale);
    r->FLeftSag67 = ToPixels(left.sag67, scale);
    r->FRightSag = ToPixels(right.sag, scale);
    r->FRightSagHalf = ToPixels(right.sagHalf, scale);
    r->FRightSag67 = ToPixels(right.sag67, scale);
    // Each face through a point every pixel of its height, at the offsets
    // of its vertex and rim above.
    for (bool isLeft : {true, false}) {
      const Face& f = isLeft ? left : right;
      const Conic& k = isLeft ? leftConic : rightConic;
      const int x0 = isLeft ? r->FLeftX : r->FRightX, rimSag = isLeft ? r->FLeftSag : r->FRightSag;
      const int rim = isLeft ? r->FLeftH : r->FRightH;
      (isLeft ? r->FLeftCurve : r->FRightCurve) = FaceCurve(f.r, scale, [&](double h) {
        const int y = h == f.r ? rim : h == -f.r ? -rim : int(std::lround(h * scale));
        const int sag = std::abs(h) == f.r ? rimSag : ToPixels(ConicSag(k.curv, k.conic, std::abs(h)) * b->FDir, scale);
        return std::array<int, 2>{x0 + sag, y};
      });
    }
    r->FFill = FillOf(b->FMaterialName, counter);
    r->FNext = list;
    list = r;
  }
}

namespace {

// The fill of an axial record, from the points of its 15-point outline
// (the curves change the lines, not where the fill starts).
void FillBody(TRasterCanvas& c, const TDrTelo& d, int cx, int cy) {
  const int XL = cx + d.FLeftX, XR = cx + d.FRightX;
  if (!((XR + d.FRightSagHalf) - (XL + d.FLeftSagHalf) > 1 && d.FFill > 0)) return;
  c.BrushStyle = BrushOf(d.FFill);
  const TSeed s = FillSeed(d, cx, cy);
  const TColor seed = c.Pixel(s.x, s.y);
  c.FloodFill(s.x, s.y, seed);
  if (XR - XL < 2) c.FloodFill(s.x, cy + s.dy, seed);
}

}  // namespace

TSeed FillSeed(const TDrTelo& d, int cx, int cy) {
  const int XL = cx + d.FLeftX, XR = cx + d.FRightX;
  const int x = ((XL + d.FLeftSag67) + (XR + d.FRightSag67) + (XL + d.FLeftSagHalf) + (XR + d.FRightSagHalf)) / 4;
  const int dy = (d.FLeftH + d.FRightH) * 19 / 56;
  return {x, cy - dy, dy};
}

void PaintDrawList(TRasterCanvas& c, const TDrTelo* list, const TViewRect& view) {
  if (!list) return;
  const int cx = view.CentreX(), cy = view.CentreY();
  // The view's corner is never drawn on (the drawing keeps 2 pixels free).
  const TColor background = c.Pixel(view.FViewLeft, view.FViewTop);
  c.PenColor = clBlack;
  c.PenStyle = TPenStyle::psSolid;
  c.BrushColor = clBlack;
  const TDrTelo* axisPath = nullptr;
  for (const TDrTelo* d = list; d; d = d->FNext) {
    if (d->FFill == kAxisPath) {
      axisPath = d;
      continue;
    }
    if (!d->FOutline.empty()) {
      PaintOutline(c, *d, cx, cy);
      continue;
    }
    const int XL = cx + d->FLeftX, XR = cx + d->FRightX;
    if (HasCurves(*d)) {
      PaintCurves(c, *d, cx, cy);
      FillBody(c, *d, cx, cy);
      continue;
    }
    const std::vector<std::array<int, 2>> o = {
        {XL, cy},
        {XL + d->FLeftSagHalf, cy - d->FLeftH / 2},
        {XL + d->FLeftSag67, cy - d->FLeftH * 6 / 7},
        {XL + d->FLeftSag, cy - d->FLeftH},
        {XR + d->FRightSag, cy - d->FRightH},
        {XR + d->FRightSag67, cy - d->FRightH * 6 / 7},
        {XR + d->FRightSagHalf, cy - d->FRightH / 2},
        {XR, cy},
        {XR + d->FRightSagHalf, cy + d->FRightH / 2},
        {XR + d->FRightSag67, cy + d->FRightH * 6 / 7},
        {XR + d->FRightSag, cy + d->FRightH},
        {XL + d->FLeftSag, cy + d->FLeftH},
        {XL + d->FLeftSag67, cy + d->FLeftH * 6 / 7},
        {XL + d->FLeftSagHalf, cy + d->FLeftH / 2},
        {XL, cy},
    };
    c.MoveTo(o[0][0], o[0][1]);
    for (size_t k = 1; k < o.size(); ++k) c.LineTo(o[k][0], o[k][1]);
    FillBody(c, *d, cx, cy);
  }
  // The faces a refusal names, over every body: drawn last, so that no
  // neighbour's outline covers their gaps.
  for (const TDrTelo* d = list; d; d = d->FNext) {
    if (d->FLeftMarked) PaintMarkedFace(c, d->FLeftCurve, cx, cy, background);
    if (d->FRightMarked) PaintMarkedFace(c, d->FRightCurve, cx, cy, background);
  }
  c.PenStyle = TPenStyle::psDashDot;
  if (axisPath && !axisPath->FOutline.empty()) {
    // A folded axis: through the vertices, as the light goes.
    const auto& o = axisPath->FOutline;
    c.MoveTo(cx + o[0][0], cy - o[0][1]);
    for (size_t k = 1; k < o.size(); ++k) c.LineTo(cx + o[k][0], cy - o[k][1]);
    return;
  }
  c.MoveTo(view.FViewLeft + 1, cy);
  c.LineTo(view.FViewLeft + view.FViewWidth - 1, cy);
}

// --- traced rays ---------------------------------------------------------------

std::vector<TRayPath> BuildRayPaths(const TZmxSystem* system, const TViewRect& view, int raysPerField) {
  std::vector<TRayPath> out;
  if (!system) return out;
  // The drawing list's plane and scale: the y-z plane, about the centre of the bodies.
  double zmin, zmax, ymin, ymax, scale;
  if (system->FFolded) {
    if (GetGlobalExtents(*system, zmin, zmax, ymin, ymax) < 1) return out;
    scale = FitScale(view, zmax - zmin, ymax - ymin);
  } else {
    double rmax;
    if (GetExtents(*system, zmin, zmax, rmax) < 1 || !(zmax > zmin) || !(rmax > 0)) return out;
    scale = FitScale(view, zmax - zmin, 2 * rmax);
    ymin = -rmax, ymax = rmax;
  }
  if (!(scale > 0) || !std::isfinite(scale)) return out;
  const double midZ = (zmax + zmin) * 0.5, midY = (ymax + ymin) * 0.5;
  // Rays from infinity come in from beyond the view's left edge.
  const double lead = (view.FViewWidth + 2.0) / scale;
  for (const TFanRay& r : FanPaths(*system, raysPerField, lead)) {
    TRayPath p;
    p.field = r.field;
    for (const TVec3& v : r.points) p.points.push_back({ToPixels(v[2] - midZ, scale), ToPixels(v[1] - midY, scale)});
    out.push_back(std::move(p));
  }
  return out;
}

TColor RayColour(size_t field) {
  static const TColor kColours[] = {0x0000FF, 0x00A000, 0xFF0000, 0xC000C0, 0x00A0A0, 0xC08000};
  return kColours[field % (sizeof kColours / sizeof kColours[0])];
}

namespace {

// The part of the segment a-b inside the rectangle [x0, x1] x [y0, y1]
// (Liang and Barsky); false when none is.
bool ClipSegment(double& ax, double& ay, double& bx, double& by, double x0, double y0, double x1, double y1) {
  double t0 = 0, t1 = 1;
  const double dx = bx - ax, dy = by - ay;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  bx = ax + t1 * dx, by = ay + t1 * dy;
  ax = ax + t0 * dx, ay = ay + t0 * dy;
  return true;
}

}  // namespace

void PaintRayPaths(TRasterCanvas& c, const std::vector<TRayPath>& paths, const TViewRect& view) {
  const int cx = view.CentreX(), cy = view.CentreY();
  const double x0 = view.FViewLeft, y0 = view.FViewTop;
  const double x1 = view.FViewLeft + view.FViewWidth - 1, y1 = view.FViewTop + view.FViewHeight - 1;
  c.PenStyle = TPenStyle::psSolid;
  for (const TRayPath& r : paths) {
    c.PenColor = RayColour(r.field);
    for (size_t k = 1; k < r.points.size(); ++k) {
      double ax = cx + r.points[k - 1][0], ay = cy - r.points[k - 1][1];
      double bx = cx + r.points[k][0], by = cy - r.points[k][1];
      if (!ClipSegment(ax, ay, bx, by, x0, y0, x1, y1)) continue;
      c.MoveTo(int(std::lround(ax)), int(std::lround(ay)));
      c.LineTo(int(std::lround(bx)), int(std::lround(by)));
      c.SetPixel(int(std::lround(bx)), int(std::lround(by)), c.PenColor);  // the line leaves its end out
    }
  }
  c.PenColor = clBlack;
}

}  // namespace zmx
