// The run's options, read once from the command line before anything else.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Language.h"

namespace zmx {

inline constexpr int kMaxWaves = 31;  // at most 31 values are stored...
inline constexpr int kMaxUsedWaves = 30;  // ...and the reader uses at most 30

// The largest /ASPHERE_TOLERANCE accepted, millimetres.
inline constexpr double kMaxAsphereTolerance = 1e6;

struct TRunSettings {
  bool RecalcCoefficients = false;
  bool IgnoreNoMaterial = false;
  bool AllowNoSequence = false;
  int32_t WaveCount = 0;
  std::array<double, 32> Waves{};  // micrometres, in the order given
  // /ASPHERE_TOLERANCE=MM: an even asphere whose best conic departs from it
  // by at most this is written as that conic; below 0: none is.
  double AsphereTolerance = -1;  // at most kMaxAsphereTolerance
  // /LEAVE_OUT=TYPE,...: the surface types a model is written without
  // (kLeaveOut... bits): those that hold no body and that no body can hold.
  unsigned LeaveOut = 0;
};

inline constexpr unsigned kLeaveOutParaxial = 1;  // PARAXIAL: an ideal lens in air
inline constexpr unsigned kLeaveOutJones = 2;     // JONESMAT: a Jones matrix on a plane face

// The process-wide settings; tests reset them with ResetRunSettings().
extern TRunSettings RunSettings;
void ResetRunSettings();

// Scans a Windows-style command line (may be null) into settings. Unknown
// tokens and malformed values are skipped; ignored, when given, receives a
// sentence for each value of an option that was dropped.
void ScanCommandLine(const char* text, TRunSettings& settings = RunSettings, std::vector<TWords>* ignored = nullptr);

// Joins an argument array into one command line as Windows would carry it:
// one blank between arguments, an argument holding a blank or tab in quotes.
std::string JoinArguments(const std::vector<std::string>& args);

// True when arg, taken as one token, is one of the slash options (so that a
// command can tell options from file names on POSIX, where paths begin with '/').
bool IsSlashOption(std::string_view arg);

}  // namespace zmx
