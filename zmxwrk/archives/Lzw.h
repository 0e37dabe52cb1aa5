// The LZW of ZEMAX archives: codes read most significant bit first, from 9
// bits wide (the width of the dictionary's size, no early change), no
// reserved clear or end codes, no reset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zmxwrk/Result.h"

namespace zmx {

// At most limit bytes come out. The result is the archive's: Ok, or
// CorruptLzw or TooLarge with the byte of in where the code that failed
// begins (out then empty). TooLarge is the limit, or, with a detail, a
// dictionary that outgrows the widest code read.
TResult DecodeLzw(std::string_view in, uint64_t limit, std::string& out);

}  // namespace zmx
