// Where a surface stands in space: its vertex and its local axes in the
// global coordinates of the design (ZEMAX's axes, millimetres), carried from
// surface to surface and turned by coordinate breaks.
#pragma once

#include <array>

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

}  // namespace zmx
