// Writer of VESTRA model files (.LNZ): AutoLISP text that sets the model's
// variables afresh.
#pragma once

#include <string>

#include "zmxwrk/lens/ZmxSystem.h"

namespace zmx {

struct TModelFault;

// The file's bytes for system with the given base name; fault, when given,
// takes the first number written that is not finite.
std::string BuildLnz(const TZmxSystem& system, const std::string& baseName, TModelFault* fault = nullptr);

// Writes system to path. Returns the number of body entries written, -1 when
// the target is a folder or cannot be written, -2 when the system has no
// bodies, -10 when a number of it is not finite (nothing on disk is touched
// for either).
int SaveLnz(const TZmxSystem& system, const std::string& path);
// The same, with the reason of a failure in *why.
int SaveLnz(const TZmxSystem& system, const std::string& path, std::string* why);

}  // namespace zmx
