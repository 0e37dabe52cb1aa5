// Writer of VESTRA group files (.VSG): a guarded AutoLISP text that imports
// the system's bodies as one group into a model already loaded.
#pragma once

#include <string>

#include "zmxwrk/lens/ZmxSystem.h"

namespace zmx {

struct TModelFault;

// The file's bytes, as BuildLnz gives them.
std::string BuildGroup(const TZmxSystem& system, const std::string& baseName, TModelFault* fault = nullptr);

// Same arguments and results as SaveLnz.
int SaveGroup(const TZmxSystem& system, const std::string& path);
int SaveGroup(const TZmxSystem& system, const std::string& path, std::string* why);

}  // namespace zmx
