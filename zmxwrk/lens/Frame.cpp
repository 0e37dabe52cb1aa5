/*
 * Carries a position and a set of axes through a design by composing rotations and shifts. Each
 * step starts from the frame the last one left, so surfaces and breaks must be passed in file
 * order. Rotations are built from angles in degrees, multiplied, then cleaned of rounding, while
 * TFrameWalk also remembers the glass last entered, by which Holds judges a break.
 */
#include "zmxwrk/lens/Frame.h"

#include <cmath>

#include "base/CText.h"
#include "zmxwrk/lens/ZmxSystem.h"

namespace zmx {

namespace {

constexpr double kPi = 3.14159265358979323846;

// cos and sin of an angle in degrees; exact at multiples of 90 degrees, so
// that right-angle folds leave no 6e-17 behind.
void CosSin(double degrees, double& c, double& s) {
  double r = std::fmod(degrees, 360.0);
  // fmod keeps the sign of its first argument, so -90 becomes 270 here and meets the exact cases
  // below.
  if (r < 0) r += 360.0;
  if (r == 0) c = 1, s = 0;
  else if (r == 90) c = 0, s = 1;
  else if (r == 180) c = -1, s = 0;
  else if (r == 270) c = 0, s = -1;
  else c = std::cos(r * kPi / 180), s = std::sin(r * kPi / 180);
}

// Entries within rounding of 0 or 1 are made exact, so that two 45 degree
// tilts make an exact right angle.
TMat3 Snapped(TMat3 m) {
  for (TVec3& row : m)
    for (double& v : row) {
      if (std::fabs(v) < 1e-14) v = 0;
      else if (std::fabs(std::fabs(v) - 1) < 1e-14) v = v > 0 ? 1 : -1;
    }
  return m;
}

}  // namespace

TMat3 Multiply(const TMat3& a, const TMat3& b) {
  TMat3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return m;
}

TVec3 Apply(const TMat3& r, const TVec3& v) {
  return {r[0][0] * v[0] + r[0][1] * v[1] + r[0][2] * v[2], r[1][0] * v[0] + r[1][1] * v[1] + r[1][2] * v[2],
          r[2][0] * v[0] + r[2][1] * v[1] + r[2][2] * v[2]};
}

TMat3 RotationX(double degrees) {
  double c, s;
  CosSin(degrees, c, s);
  return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

TMat3 RotationY(double degrees) {
  double c, s;
  CosSin(degrees, c, s);
  return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

TMat3 RotationZ(double degrees) {
  double c, s;
  CosSin(degrees, c, s);
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

TFrame ApplyCoordinateBreak(const TFrame& f, double dx, double dy, double tiltX, double tiltY, double tiltZ,
                            bool reversed) {
  TFrame g = f;
  if (!reversed) {
    // The decentre runs along the axes before the tilts. With tiltX 90 and dy 1, an unturned frame
    // moves to (0, 1, 0) here, but to (0, 0, 1) in the reversed order.
    g.origin = Add(f.origin, Apply(f.axes, {dx, dy, 0}));
    // Each new rotation is multiplied on the right, which turns about the local axes; on the left
    // it would turn about the global ones.
    g.axes = Snapped(Multiply(Multiply(Multiply(f.axes, RotationX(tiltX)), RotationY(tiltY)), RotationZ(tiltZ)));
  } else {
    g.axes = Snapped(Multiply(Multiply(Multiply(f.axes, RotationZ(tiltZ)), RotationY(tiltY)), RotationX(tiltX)));
    // Uses g.axes, so the tilts must be worked out first.
    g.origin = Add(f.origin, Apply(g.axes, {dx, dy, 0}));
  }
  return g;
}

void TCoordinateBreak::Set(long n, double v) {
  switch (n) {
    case 1: decentreX = v; break;
    case 2: decentreY = v; break;
    case 3: tiltX = v; break;
    case 4: tiltY = v; break;
    case 5: tiltZ = v; break;
    case 6: order = v; break;
    default: break;
  }
}

bool TCoordinateBreak::Moves() const {
  return decentreX != 0 || decentreY != 0 || tiltX != 0 || tiltY != 0 || tiltZ != 0;
}

void TFrameWalk::PassSurface(double thickness, std::string_view glass) {
  frame_.origin = Add(frame_.origin, Scaled(AxisZ(frame_.axes), thickness));
  std::string_view w = GlassWord(glass);
  // Air is stored as the empty string, the same as no glass word, so that Holds need only test for
  // empty.
  if (!EqualsNoCase(w, "MIRROR")) medium_ = std::string(EqualsNoCase(w, "AIR") ? std::string_view() : w);
}

bool TFrameWalk::PassBreak(const TCoordinateBreak& b, double unit, double thickness) {
  const bool moves = b.Moves();
  if (moves)
    frame_ = ApplyCoordinateBreak(frame_, b.decentreX * unit, b.decentreY * unit, b.tiltX, b.tiltY, b.tiltZ,
                                  b.order != 0);
  // Done even for a break of zeros, which still moves the vertex on by its thickness but returns
  // false.
  frame_.origin = Add(frame_.origin, Scaled(AxisZ(frame_.axes), thickness));
  return moves;
}

}  // namespace zmx
