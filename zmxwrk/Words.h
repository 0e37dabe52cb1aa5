// The words users read: what every result code means (Describe, in
// Result.h) and the texts both front ends show, in UTF-8; files that carry
// Russian text convert it to Windows-1251 where they are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Language.h"
#include "zmxwrk/Result.h"
#include "zmxwrk/ConicFit.h"

namespace zmx {

// "В системе " n " модельных тел " and the extent text, as the window's
// information line shows it (empty extent text when there are no extents).
std::string InfoLine(size_t bodies, int extentCount, double zmin, double zmax, double rmax);

// A reason the system services or the C library give (English) in the
// language asked for, where the table knows it; as it is otherwise.
std::string SystemReasonWords(const std::string& english, Language language);

// The window's final text of a conversion of many files.
std::string ConvertedText(int total);

// Why the lens reader refused a design, where no line of the file says it:
// in Windows-1251, as the file's own lines are that a reason otherwise
// quotes, so that a glass name from the file stands in it as it was read.

// A coordinate break between the two faces of one glass body.
TWords BreakInGlassWords(long surface, const std::string& glass);
// An even asphere that no conic within the tolerance fits: both departures
// and the tolerance that would write its best conic; with more aspheres
// after it that their best conics fit no better than the tolerance, their
// number and the worst of their departures, so that the tolerance named
// writes them all. unfitted: aspheres after them left unfitted. shape: what
// the first is; others: what those after it are (Mixed shapes say "aspheres").
TWords AsphereRefusalWords(long surface, double baseDeparture, const TConicFit& best, int more = 0,
                           double worst = 0, int unfitted = 0);
TWords AsphereRefusalWords(long surface, TSurfaceShape shape, double baseDeparture, const TConicFit& best, int more,
                           double worst, int unfitted, TSurfaceShape others, bool othersMixed);
// More aspheres than one reading fits.
TWords TooManyAspheresWords(long surface, int most, TSurfaceShape shape = TSurfaceShape::EvenAsphere);
// An asphere whose sag overflows within its semi-diameter.
TWords AsphereBeyondRangeWords(long surface, TSurfaceShape shape = TSurfaceShape::EvenAsphere);
// A surface of a type a model holds as a conic whose data no conic can stand
// for, or which ZEMAX itself would not take: why, and which of its data.
TWords UnheldSurfaceWords(long surface, const std::string& type, const std::string& why, const std::string& whyRu);
// A paraxial lens (PARAXIAL) or Jones matrix (JONESMAT) a model could only
// leave out: held when leaveable (the option that leaves it out), or why it
// cannot be left out.
TWords NotLeftOutWords(long surface, const std::string& type, bool leaveable, const std::string& why = "",
                       const std::string& whyRu = "");
// The surfaces left out were the whole system: no body is left.
TWords NothingLeftWords(const std::vector<long>& surfaces);
// Faces that were left out for want of a semi-diameter (DIAM missing, or 0):
// uncomputed, when given (UTF-8), why the trace could not compute them.
TWords NoSemiDiameterWords(const std::vector<long>& surfaces, bool missing, bool zero,
                           const TWords* uncomputed = nullptr);
// Faces given no semi-diameter whose semi-diameters were computed by the
// trace (UTF-8): zero when the file gave DIAM 0; aperture: what the file
// gives, as "ENPD 10".
TWords ComputedSemiDiametersWords(const std::vector<long>& surfaces, const std::vector<double>& semis, bool zero,
                                  const TWords& aperture);
// No ray of the aperture reaches the surface (UTF-8).
TWords NoRayReachesWords(long surface);
// A number of the body that begins at surface overflows: what is one of
// NotFiniteInModel's names; folded, when the coordinate breaks moved it.
TWords BodyBeyondRangeWords(long surface, const std::string& what, bool movedByBreaks);
// The system's length, or its diameter, overflows.
TWords ExtentBeyondRangeWords(bool diameter);
// A catalog glass as a reason names it: its name and catalog as read
// (Windows-1251), and the range of wavelengths its catalog gives it for.
struct TGlassRange {
  std::string name, catalog;
  double lowest = 0, highest = 0;  // micrometres
};
// The glass of the body that begins at surface has no real index at a
// wavelength of the design (micrometres): its formula gives none there.
TWords NoRealIndexWords(long surface, const TGlassRange& glass, double wavelength);

// A wavelength of a design outside the range its catalog gives a glass for
// (UTF-8): the index there is the formula's extrapolation.
TWords OutsideGlassRangeWords(long surface, const TGlassRange& glass, double wavelength);

// The details of a refused archive (UTF-8): which member, what of it
// ("member X: ..."), the limits it broke.
TWords MemberWords(const std::string& name, const TWords& what = {});
TWords MemberTooLargeWords(const std::string& name, uint64_t limit);  // limit in bytes, told in MiB
TWords ArchiveTooLargeWords(uint64_t limit);
TWords TooManyMembersWords(size_t limit);
TWords WideCodesWords();

// What a run tells of an asphere it writes as its best conic (UTF-8).
TWords FittedConicWords(long surface, const TConicFit& best, TSurfaceShape shape = TSurfaceShape::EvenAsphere);
// A surface whose terms are all zero, written as its base surface (UTF-8):
// what is told of the grating (its lines per micrometre, or order 0).
TWords PlainSurfaceWords(long surface, TSurfaceShape shape, bool zerothOrder = false);
// A surface the model leaves out, as --leave-out TYPE asked (UTF-8).
TWords LeftOutWords(long surface, const std::string& type, double focalLength = 0);

// Why a design cannot be traced (UTF-8).
enum class TTraceProblem {
  kNoSurfaces,          // nothing between object and image
  kGlassWithoutIndex,   // surface n: glass text has no index
  kNoAperture,          // no aperture line, and the stop (surface n) has no semi-diameter
  kZeroAperture,        // the aperture the file gives (text) is none
  kPupilAtInfinity,     // the stop is imaged to infinity
  kAfocalFNumber,       // an F-number, and no focal length
  kApertureNeedsObject, // an object-space aperture with the object at infinity
  kApertureBeyondIndex, // a numerical aperture beyond the object space's index
  kFieldType,           // fields of type n
  kHeightsAtInfinity,   // object heights with the object at infinity
  kImageHeightUnreached,  // no real chief ray reaches field n's image height
  kEveryRayLost,        // every ray is lost, the most at surface n
};
TWords TraceProblemWords(TTraceProblem problem, long n = 0, const std::string& text = "");
// A surface of a shape the trace does not follow (an asphere of a form
// other than the even one, a toroid, a paraxial lens the model leaves out).
TWords UntracedSurfaceWords(long surface, TSurfaceShape shape);

}  // namespace zmx
