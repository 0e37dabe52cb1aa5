/*
 * Words a result code by asking Describe under the Archive source.
 */
#include "zmxwrk/archives/VendorResult.h"

#include "zmxwrk/Result.h"

namespace zmx {

const char* VendorResultText(int result) { return Describe(ResultSource::Archive, result); }

}  // namespace zmx
