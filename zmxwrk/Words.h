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
// writes them all. unfitted: aspheres after them left unfitted.
TWords AsphereRefusalWords(long surface, double baseDeparture, const TConicFit& best, int more = 0,
                           double worst = 0, int unfitted = 0);
// More even aspheres than one reading fits.
TWords TooManyAspheresWords(long surface, int most);
// An even asphere whose sag overflows within its semi-diameter.
TWords AsphereBeyondRangeWords(long surface);
// Faces that were left out for want of a semi-diameter (DIAM missing, or 0).
TWords NoSemiDiameterWords(const std::vector<long>& surfaces, bool missing, bool zero);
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

// What a run tells of an even asphere it writes as its best conic (UTF-8).
TWords FittedConicWords(long surface, const TConicFit& best);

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

}  // namespace zmx
