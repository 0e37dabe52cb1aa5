// Where a surface stands in space: its vertex and its local axes in the
// global coordinates of the design (ZEMAX's axes, millimetres), carried from
// surface to surface and turned by coordinate breaks.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zmx {

using TVec3 = std::array<double, 3>;
// Rows of a rotation; its columns are the local x, y and z axes in global coordinates.
using TMat3 = std::array<TVec3, 3>;

inline constexpr TMat3 kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

TMat3 Multiply(const TMat3& a, const TMat3& b);
TVec3 Apply(const TMat3& r, const TVec3& v);
inline TVec3 Add(const TVec3& a, const TVec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline TVec3 Scaled(const TVec3& v, double k) { return {v[0] * k, v[1] * k, v[2] * k}; }
inline TVec3 AxisZ(const TMat3& r) { return {r[0][2], r[1][2], r[2][2]}; }
inline TVec3 AxisY(const TMat3& r) { return {r[0][1], r[1][1], r[2][1]}; }
inline TVec3 AxisX(const TMat3& r) { return {r[0][0], r[1][0], r[2][0]}; }

// Right-hand rotations by degrees about the local x, y and z axes.
TMat3 RotationX(double degrees);
TMat3 RotationY(double degrees);
TMat3 RotationZ(double degrees);

struct TFrame {
  TVec3 origin{0, 0, 0};
  TMat3 axes = kIdentity;
};

// A coordinate break: decentre (dx, dy, millimetres) then tilts about x, y
// and z, each about the axes as the previous step left them; order non-zero:
// tilts about z, y, x, then the decentre. A break and the break with every
// parameter negated and the order toggled cancel.
TFrame ApplyCoordinateBreak(const TFrame& f, double dx, double dy, double tiltX, double tiltY, double tiltZ,
                            bool reversed);

// The parameters of a coordinate break (TYPE COORDBRK), PARM 1 to 6 as the
// file gives them: decentres in the file's unit, tilts in degrees, and the
// order flag.
struct TCoordinateBreak {
  double decentreX = 0, decentreY = 0;
  double tiltX = 0, tiltY = 0, tiltZ = 0;
  double order = 0;  // non-zero: tilts first, then the decentre

  // PARM n (1 to 6); other numbers are no break parameter.
  void Set(long n, double v);
  // Any decentre or tilt; a break of zeros changes nothing, whatever its order.
  bool Moves() const;
};

// The walk of a design's surfaces through space: the frame of the next
// vertex, carried past each surface and turned by coordinate breaks, and
// the medium the light is in after the last surface passed.
class TFrameWalk {
 public:
  const TFrame& Frame() const { return frame_; }
  // The glass word of that medium; empty for air.
  const std::string& Medium() const { return medium_; }

  // Past a surface of the given thickness (millimetres) and glass field:
  // the next vertex lies that far along the local z axis, in the medium the
  // surface leaves behind it (a mirror keeps the one before it).
  void PassSurface(double thickness, std::string_view glass);
  // Past a coordinate break: turned and moved by it (decentres scaled by
  // unit, millimetres per file unit), then its thickness along the new z
  // axis. True when the break moved or turned the frame.
  bool PassBreak(const TCoordinateBreak& b, double unit, double thickness);
  // A body's two faces share one axis, so a break that moves while the
  // light is inside glass cannot be held.
  bool Holds(const TCoordinateBreak& b) const { return !b.Moves() || medium_.empty(); }

 private:
  TFrame frame_;
  std::string medium_;
};

}  // namespace zmx
