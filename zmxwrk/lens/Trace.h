// A sequential ray trace: real rays, and the paraxial marginal and chief
// rays, through the surfaces of a design as its lens file gives them, or
// through the faces of a model read back. Millimetres, ZEMAX's global axes.
//
// Real rays meet a plane or a conic where its quadratic says, an even
// asphere where Newton's method on its sag then finds it (to 1e-12 mm),
// refract by Snell's law in vector form or reflect, and a ray
// that misses a surface, passes outside its aperture (its semi-diameter),
// is totally reflected or absorbed is lost there and traced no further.
// Paraxial rays follow the surfaces in the order the light meets them, with
// distances measured along the light from vertex to vertex, so that fold
// mirrors leave them alone; tilts and decentres are not seen by them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Language.h"
#include "zmxwrk/lens/DesignOptics.h"
#include "zmxwrk/lens/Frame.h"

namespace zmx {

struct TZmxSystem;

// What a surface does to a ray that meets it.
enum class TFaceAction : int32_t {
  kPass,     // nothing: the same medium on both sides (a dummy surface); it clips no ray
  kRefract,  // into the medium after it
  kReflect,
  kAbsorb,
};

struct TTraceSurface {
  int32_t number = 0;           // the design's surface number; a model's body, from 1
  TVec3 vertex{0, 0, 0};        // global
  TMat3 axes = kIdentity;       // columns: the local x, y and z axes; the sag runs along z
  double curvature = 0;         // 1/mm, towards local +z
  double conic = 0;
  std::array<double, 8> terms{};  // r^2 ... r^16 coefficients: sag = conic sag + sum terms[i] r^(2i+2)
  double semi = 0;              // aperture radius of a face, mm; 0: none (a kPass surface clips no ray)
  TFaceAction action = TFaceAction::kPass;
  double index = 1;             // of the medium after the surface, at the trace's wavelength
};

// The object surface first, the image surface last, the others in the
// order the light meets them.
struct TTraceSystem {
  std::vector<TTraceSurface> surfaces;
  bool objectAtInfinity = false;
};

// The sag of the surface at height r, and dsag/dr divided by r; false where
// the conic does not reach r (or a number is not finite).
bool SagAt(const TTraceSurface& s, double r, double& sag, double& slopeOverR);

struct TRay {
  TVec3 point{0, 0, 0};
  TVec3 direction{0, 0, 1};  // unit
};

enum class TRayFate : int32_t {
  kImaged,           // reached the image surface
  kMissed,           // its line does not meet a surface (or the search did not converge)
  kBeyondAperture,   // met a surface outside its semi-diameter
  kTotalReflection,  // could not leave a denser medium
  kAbsorbed,         // met a BLACK face
};

struct TRayResult {
  TRayFate fate = TRayFate::kMissed;
  size_t surface = 0;         // the surface where it was lost (or the image surface)
  TVec3 point{0, 0, 0};       // on the image surface, global
  double x = 0, y = 0;        // the same in the image surface's local axes
  TVec3 direction{0, 0, 0};   // towards the image surface
};

// One real ray from the object surface on; path, when given, receives the
// ray's start and every point it meets a surface at.
TRayResult TraceRay(const TTraceSystem& system, const TRay& ray, std::vector<TVec3>* path = nullptr);

// A paraxial ray: y[i] its height at surface i and u[i] its slope after it
// (dy/dz along the light), from surface first on (NaN before). It starts in
// the plane of surface first's vertex at height y0, arriving with slope u0.
struct TParaxialRay {
  std::vector<double> y, u;
};
TParaxialRay TraceParaxial(const TTraceSystem& system, double y0, double u0, size_t first = 1);

// The system's paraxial figures at the trace's wavelength.
struct TParaxialData {
  size_t lastFace = 0;       // the last surface before the image that does anything; 0: none
  double efl = 0;            // effective focal length, mm (in air: 1 over the power); infinite when afocal
  double bfl = 0;            // from the last face to the focus of light from infinity, along the light
  double paraxialImage = 0;  // from the last face to the paraxial image of the object, along the light
  double imageSurface = 0;   // from the last face to the design's image surface, along the light
};
// For an object at infinity, paraxialImage is bfl; otherwise the object
// is the vertex of the object surface.
TParaxialData Paraxial(const TTraceSystem& system);

// Where the design's rays start: its entrance pupil, and for each field the
// rays of a hexapolar grid over it (the chief ray first).
struct TFieldRays {
  TDesignField field;
  std::vector<TRay> rays;
};
struct TLaunch {
  double pupilDiameter = 0;  // the paraxial entrance pupil, mm
  double pupilPosition = 0;  // its place after surface 1's vertex, along the light, mm
  double wavelength = 0;     // micrometres
  int waveIndex = -1;        // in the system's wavelength table
  std::vector<TFieldRays> fields;
};

// Rings of the hexapolar grid: 1 + 3 n (n + 1) rays, 217 for 8.
inline constexpr int kPupilRings = 8;

// The unit pupil coordinates of the grid, the centre first.
std::vector<std::array<double, 2>> HexapolarGrid(int rings);

// What tracing one field gave.
struct TFieldSpot {
  TDesignField field;
  int rays = 0, lost = 0;
  double rmsSpot = 0;              // µm about the centroid of the rays that reached the image; NaN when none did
  double centroidX = 0, centroidY = 0;  // mm, on the image surface
  bool chiefLost = false;
  double chiefX = 0, chiefY = 0;   // mm, where the chief ray meets the image surface
  std::vector<TRayResult> results;  // one per ray, in launch order
};

// The trace of a design, or of a model with its design's rays.
struct TTraceReport {
  TWords untraced;                 // why it could not be traced (or no ray arrived); empty english when it could
  bool spots = false;              // rays were traced (a launch was made)
  double wavelength = 0;           // micrometres
  TParaxialData paraxial;
  double pupilDiameter = 0, pupilPosition = 0;
  int fieldType = 0;
  std::vector<TFieldSpot> fields;
  std::vector<int32_t> fitted;     // surfaces written as their best conic
  std::vector<int32_t> leftOut;    // surfaces the model leaves out for want of a semi-diameter
};

// The design's own surfaces for the trace at wavelength waveIndex of its
// table: every SURF block (those left out too), coordinate breaks placing
// the surfaces after them, even aspheres with their terms. The faces take
// their semi-diameters as apertures; dummy surfaces clip nothing. False,
// with why, when a glass has no index.
bool DesignSurfaces(const TZmxSystem& system, int waveIndex, TTraceSystem& out, TWords& why);

// The wavelength the design is traced at: the file's primary one (PWAV), as
// the nearest entry of the system's table; -1 without a table.
int PrimaryWaveIndex(const TZmxSystem& system);

// The rays the design launches through system (its DesignSurfaces): false,
// with why, when it gives no usable aperture or field. pupil, when given,
// holds the unit pupil coordinates of the rays in place of the hexapolar grid.
bool DesignLaunch(const TZmxSystem& design, const TTraceSystem& system, TLaunch& out, TWords& why,
                  const std::vector<std::array<double, 2>>* pupil = nullptr);

// The rays of launch through system, field by field.
std::vector<TFieldSpot> TraceFields(const TTraceSystem& system, const TLaunch& launch);

// The paraxial figures of system and, with a launch, its spots; untraced
// says so when every ray was lost.
TTraceReport TraceSystem(const TTraceSystem& system, const TLaunch* launch);

// The whole trace of a design: its paraxial figures and its spots.
TTraceReport TraceDesign(const TZmxSystem& design);
// What a report tells of the design itself: the wavelength, the field
// type, the surfaces fitted and those left out.
void DescribeDesign(const TZmxSystem& design, TTraceReport& report);

// One real ray of a meridional fan (rays across the pupil's y axis), as the
// points it runs through, from its start to where it ends (the image
// surface, or the surface that lost it): for drawing.
struct TFanRay {
  size_t field = 0;  // from 0, in the file's order
  bool imaged = false;
  std::vector<TVec3> points;
};
// rays of each field; from an object at infinity a ray starts lead mm
// before the first surface it meets. Empty when the design cannot be traced.
std::vector<TFanRay> FanPaths(const TZmxSystem& design, int rays, double lead);

}  // namespace zmx
