// Reader of the VESTRA files this converter writes: `.LNZ` models and
// `.VSG` groups. It reads what the writers write (colours, the glass table,
// bodies with their placements, faces, semi-diameters and indices) as the
// LISP text says it, with a reader of its own, so that a trace of what it
// gives is a trace of the file and not of the code that wrote it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zmxwrk/lens/Frame.h"

namespace zmx {

// One face of a body: a plane, sphere, paraboloid or conic.
struct TModelFace {
  double curvature = 0;  // 1/mm, signed towards the body's direction
  double conic = 0;
  double diameter = 0;   // mm
  std::string finish;    // TRANSPARENT, MIRROR or BLACK
};

struct TModelBody {
  std::string name;
  int line = 0;                // where its entry begins
  TVec3 position{0, 0, 0};     // of its front vertex, in the model's axes (X along ZEMAX's z, Y along x, Z along y)
  TVec3 direction{0, 0, 0};    // the same axes
  double length = 0;           // from the front vertex to the back one, along direction
  TModelFace front, back;
  std::vector<double> indices; // one per colour
};

struct TModelGlass {
  std::string name;
  std::vector<double> indices;
};

struct TModelFile {
  bool group = false;  // a .VSG group (else a .LNZ model)
  std::vector<std::string> colours;
  std::vector<TModelGlass> glasses;  // AIR, BLACK and MIRROR first, as written
  std::vector<TModelBody> bodies;
};

// What reading gave: ok, or the line and what was not as a model writes it.
struct TModelRead {
  bool ok = false;
  int line = 0;
  std::string what;
};

TModelRead ReadModel(std::string_view bytes, TModelFile& out);

// A point or direction of the model's axes in ZEMAX's.
inline TVec3 FromModelAxes(const TVec3& v) { return {v[1], v[2], v[0]}; }

}  // namespace zmx
