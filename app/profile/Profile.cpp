#include "app/profile/Profile.h"

#include <cmath>

#include "app/sys/CText.h"
#include "zmxwrk/lens/Extents.h"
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

void BuildDrawList(TDrTelo*& list, const TZmxSystem* system, const TViewRect& view) {
  ClearDrawList(list);
  if (!system) return;
  double zmin, zmax, rmax;
  if (GetExtents(*system, zmin, zmax, rmax) < 1 || !(zmax > zmin) || !(rmax > 0)) return;
  const double scaleX = (view.FViewWidth - 8) / (zmax - zmin);
  const double scaleY = (view.FViewHeight - 4) / (2 * rmax);
  const double scale = scaleX > scaleY ? scaleY : scaleX;
  const double mid = (zmax + zmin) * 0.5;
  int counter = 1;
  for (const TZmxTelo* b = system->FBodies; b; b = b->FNext) {
    TDrTelo* r = new TDrTelo;
    Face left = MakeFace(b->FZ, b->FSemi1, b->FCurv1, b->FConic1, b->FDir);
    Face right = MakeFace(b->FDir * b->FThickness + b->FZ, b->FSemi2, b->FCurv2, b->FConic2, b->FDir);
    if (right.z < left.z) std::swap(left, right);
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
    r->FFill = FillOf(b->FMaterialName, counter);
    r->FNext = list;
    list = r;
  }
}

TSeed FillSeed(const TDrTelo& d, int cx, int cy) {
  const int XL = cx + d.FLeftX, XR = cx + d.FRightX;
  const int x = ((XL + d.FLeftSag67) + (XR + d.FRightSag67) + (XL + d.FLeftSagHalf) + (XR + d.FRightSagHalf)) / 4;
  const int dy = (d.FLeftH + d.FRightH) * 19 / 56;
  return {x, cy - dy, dy};
}

void PaintDrawList(TRasterCanvas& c, const TDrTelo* list, const TViewRect& view) {
  if (!list) return;
  const int cx = view.CentreX(), cy = view.CentreY();
  c.PenColor = clBlack;
  c.PenStyle = TPenStyle::psSolid;
  c.BrushColor = clBlack;
  for (const TDrTelo* d = list; d; d = d->FNext) {
    const int XL = cx + d->FLeftX, XR = cx + d->FRightX;
    c.MoveTo(XL, cy);
    c.LineTo(XL + d->FLeftSagHalf, cy - d->FLeftH / 2);
    c.LineTo(XL + d->FLeftSag67, cy - d->FLeftH * 6 / 7);
    c.LineTo(XL + d->FLeftSag, cy - d->FLeftH);
    c.LineTo(XR + d->FRightSag, cy - d->FRightH);
    c.LineTo(XR + d->FRightSag67, cy - d->FRightH * 6 / 7);
    c.LineTo(XR + d->FRightSagHalf, cy - d->FRightH / 2);
    c.LineTo(XR, cy);
    c.LineTo(XR + d->FRightSagHalf, cy + d->FRightH / 2);
    c.LineTo(XR + d->FRightSag67, cy + d->FRightH * 6 / 7);
    c.LineTo(XR + d->FRightSag, cy + d->FRightH);
    c.LineTo(XL + d->FLeftSag, cy + d->FLeftH);
    c.LineTo(XL + d->FLeftSag67, cy + d->FLeftH * 6 / 7);
    c.LineTo(XL + d->FLeftSagHalf, cy + d->FLeftH / 2);
    c.LineTo(XL, cy);
    if ((XR + d->FRightSagHalf) - (XL + d->FLeftSagHalf) > 1 && d->FFill > 0) {
      c.BrushStyle = BrushOf(d->FFill);
      const TSeed s = FillSeed(*d, cx, cy);
      const TColor seed = c.Pixel(s.x, s.y);
      c.FloodFill(s.x, s.y, seed);
      if (XR - XL < 2) c.FloodFill(s.x, cy + s.dy, seed);
    }
  }
  c.PenStyle = TPenStyle::psDashDot;
  c.MoveTo(view.FViewLeft + 1, cy);
  c.LineTo(view.FViewLeft + view.FViewWidth - 1, cy);
}

}  // namespace zmx
