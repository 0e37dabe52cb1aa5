// What a lens file says of a design's optics beyond its bodies: every
// surface as the file gives it (those the bodies leave out too, and the
// coordinate breaks), the system aperture, the fields and the primary
// wavelength. The reader records it; the ray trace reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zmxwrk/ConicFit.h"
#include "zmxwrk/lens/Frame.h"

namespace zmx {

// One SURF block, in millimetres.
struct TDesignSurface {
  enum Type { kStandard, kEvenAsphere, kCoordinateBreak };
  int32_t number = 0;  // its SURF number
  Type type = kStandard;
  double thickness = 0;   // to the next vertex, signed as in the file
  bool infinite = false;  // DISZ INFINITY (an object at infinity), or 1e10 mm and more
  double curvature = 0;   // 1/mm: the file's own, an asphere's base conic's
  double conic = 0;
  std::array<double, 8> terms{};  // an even asphere's r^2 ... r^16 coefficients, mm^(1-2(i+1))
  double semiDiameter = 0;        // mm; 0 where the file gives none
  std::string glass;              // as TZmxSurf::FGlass: empty for air
  TCoordinateBreak breakParms;    // decentres in millimetres, tilts in degrees
  bool stop = false;              // its block has a STOP line
  bool made = false;              // a TZmxSurf was made of it (false: left out for want of a semi-diameter, or a break)
  bool fitted = false;            // an asphere written as the conic that fits it best
  // A surface the trace cannot follow: an asphere of a form other than the
  // even one with terms (odd, Q-type, a toroid, an extended one beyond
  // r^16), or a paraxial lens the model leaves out. shape says which.
  bool untraced = false;
  TSurfaceShape shape = TSurfaceShape::EvenAsphere;
};

// ZEMAX's system aperture types, as the file's ENPD, FNUM, OBNA and FLOA lines give them.
enum class TApertureType : int32_t {
  kNone = 0,                 // no line gives one
  kEntrancePupilDiameter,    // ENPD: mm
  kImageSpaceFNumber,        // FNUM v 0: EFL over the entrance pupil diameter
  kWorkingFNumber,           // FNUM v 1: 1 / (2 n' |u'|) of the paraxial marginal ray
  kObjectSpaceNA,            // OBNA v 0: n sin of the marginal ray's angle in object space
  kObjectConeAngle,          // OBNA v 1: that angle, degrees
  kFloatByStopSize,          // FLOA: the stop's semi-diameter
};

// ZEMAX's field types, FTYP's first number.
enum class TFieldType : int32_t {
  kAngle = 0,                // degrees in object space
  kObjectHeight = 1,         // mm on the object surface
  kParaxialImageHeight = 2,  // mm on the image surface, by the paraxial chief ray
  kRealImageHeight = 3,      // mm on the image surface, by the real chief ray
  kTheodolite = 4,
};

// One field with its vignetting factors (VDXN, VDYN, VCXN, VCYN, VANN):
// the pupil coordinates (px, py) of its rays become
// (vdx + px (1 - vcx), vdy + py (1 - vcy)), turned by van degrees.
struct TDesignField {
  double x = 0, y = 0;  // degrees, or heights in the file's unit, as the field type says
  double vdx = 0, vdy = 0, vcx = 0, vcy = 0, van = 0;
};

struct TDesignOptics {
  std::vector<TDesignSurface> surfaces;  // every SURF block in file order
  TApertureType aperture = TApertureType::kNone;
  double apertureValue = 0;  // a diameter in the file's unit, else as the type says
  int32_t fieldType = 0;     // FTYP's first number (TFieldType, or another number the file gives)
  int32_t fieldCount = -1;   // FTYP's third number; below 0 when no FTYP line gives one
  std::vector<TDesignField> fields;  // as XFLN, YFLN and the vignetting lines give them, up to fieldCount
  int32_t primaryWave = 0;           // PWAV: a position in the file's wavelengths from 1; 0: none given
  std::vector<double> fileWaves;     // the file's own wavelengths in its order (WAVL, else WAVM slots), micrometres
  double unit = 1;                   // millimetres per file unit, for the aperture and the field heights
};

}  // namespace zmx
