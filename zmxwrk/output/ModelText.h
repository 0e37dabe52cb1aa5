// What the two VESTRA writers share: the base name, quoted LISP names, the
// glass rows, surface lines, finishes, and replacing the target safely.
#pragma once

#include <string>
#include <string_view>

#include "zmxwrk/lens/ZmxSystem.h"
#include "zmxwrk/Result.h"
#include "zmxwrk/SafeFile.h"
#include "zmxwrk/lens/ZmxTelo.h"

namespace zmx {

// Results of the writers below 1; a positive result is the number of bodies written.
enum class SaveResult : int {
  CannotWrite = -1,
  NoBodies = -2,
  NotFinite = -10,  // a number the model would carry is not finite (an overflow)
  // Traced against its design, the model's spot grows beyond --max-spot-change
  // (or it loses rays, or cannot be proven): refused, not written.
  RefusedByTrace = -11,
};

// The target's file name without folder and extension, cut before its first
// character from " \t\r\n|/*?@[](){}<>,;\\/.%:!#$^&+=-"; a UTF-8 name (as
// POSIX file systems give) is converted to Windows-1251, '_' for what it lacks.
std::string BaseName(std::string_view path);

// name inside double quotes, with '"' and '\\' escaped so that no name can
// end the LISP string early.
std::string Quoted(std::string_view name);

// Indentation and conic variant of a writer's body entries.
struct EntryStyle {
  std::string indent;       // of the inner lines: four (.LNZ) or five (.VSG) spaces
  double conicRadiusScale;  // second line of the conic case: 1 (.LNZ) or 0.5 (.VSG) over |c|
};

// The first number of a model that is not finite, as it was written: which
// body, the surface it begins at, and what.
struct TModelFault {
  int body = 0;  // from 1; 0: every number is finite
  int surface = -1;
  std::string what;  // "front diameter", "index at Green", ...

  // Notes what of body k the text wrote that was not finite (empty: nothing).
  void Note(int k, const TZmxTelo& b, const std::string& notFinite);
  // "body 2 (surface 3): its front diameter is not a finite number".
  std::string Text() const;
};

// The four lines of one surface from its signed curvature and conic
// constant; *notFinite (when given and empty) takes what of it was written
// not finite ("front radius", "back conic constant").
std::string SurfaceLines(double c, double k, bool front, const EntryStyle& style, std::string* notFinite = nullptr);
// The lines of a body entry from its position to its six BLACK lines; the
// position and direction in global coordinates when the system is folded.
// *notFinite as for SurfaceLines.
std::string BodyEntryLines(const TZmxTelo& b, const EntryStyle& style, bool folded, std::string* notFinite = nullptr);
// "\"Zmx_<base>_N<k>_<material>\"".
std::string BodyName(const std::string& base, int k, const TZmxTelo& b);
// The colour names, each quoted and followed by one blank.
std::string ColourList(const TZmxSystem& s);
int WaveCount(const TZmxSystem& s);
// " v" repeated n times.
std::string Repeat(std::string_view v, int n);
// The rows of the three fixed glasses AIR (index 1.0), BLACK (0.0) and
// MIRROR (-1.0) at n wavelengths; the first row begins with airPrefix, the
// others with prefix.
std::string FixedGlassRows(int n, std::string_view airPrefix, std::string_view prefix);
// One row per glass in the order the bodies first bring them, each row
// prefix + quoted name + " %-#18.15lG" per index + ")\r\n".
std::string GlassRows(const TZmxSystem& s, std::string_view prefix);

// The bytes of one system's file for the target path: the body count, or
// -2 without bodies (bytes left empty). The batch writes what this gives, so
// every check a model must pass belongs here.
// A model's bytes for a system and a base name, with the first number that
// was not finite in *fault.
using ModelBuilder = std::string (*)(const TZmxSystem& system, const std::string& baseName, TModelFault* fault);

// A number that is not finite (an overflow: 2 x DIAM 1e308) gives -10 and
// the body that brought it in the detail.
TResult BuildModel(const TZmxSystem& system, const std::string& path, ModelBuilder build, std::string& bytes);

// The writers' common ending: -2 without bodies (nothing touched), -10 for
// a number that is not finite (nothing touched, the body in detail), -1 when
// the target is a folder or cannot be replaced (the reason in detail), else
// the body count.
TResult SaveModel(const TZmxSystem& system, const std::string& path, ModelBuilder build);

// The int form of a writer's result, with the reason of a failure in *why.
int SaveResultCode(const TResult& result, std::string* why);

}  // namespace zmx
