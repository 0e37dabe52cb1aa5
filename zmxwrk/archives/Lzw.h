// The LZW of ZEMAX archives: codes read most significant bit first, from 9
// bits wide (the width of the dictionary's size, no early change), no
// reserved clear or end codes, no reset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zmx {

// At most limit bytes come out; Ok or a negative VendorResult (CorruptLzw,
// TooLarge).
int DecodeLzw(std::string_view in, uint64_t limit, std::string& out);
// The inverse, for tests and tools.
std::string EncodeLzw(std::string_view in);

}  // namespace zmx
