// Any bytes as a coefficient file.
#include <cstdint>
#include <string>

#include "zmxwrk/State.h"
#include "zmxwrk/materials/CoefFile.h"

// Checks no result: a run fails only by crashing, and the reset precedes the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zmx::ParseModelCoefficients(std::string(reinterpret_cast<const char*>(data), size));
  zmx::ResetProcessState();
  return 0;
}
