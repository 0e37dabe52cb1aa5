// The results of the readers of vendor containers (ZEMAX archives, binary
// lens catalogs), one table for every format.
#pragma once

namespace zmx {

enum class VendorResult : int {
  Ok = 0,
  Empty = -1,            // no entry, or fewer than 4 bytes where one should start
  UnknownVersion = -2,   // not a ZAR entry (1002, 1004) or a lens catalog (1001)
  TruncatedHeader = -3,  // fewer bytes than a header
  SizeBeyondFile = -4,   // a stored size or text length beyond the bytes left
  BadFlag = -5,          // a compressed flag neither 0 nor 1
  BadName = -6,          // no NUL, bad UTF-16 or code page, or a name no file may have
  DuplicateName = -7,    // two members (or lenses) of one name, ignoring case
  CorruptLzw = -8,       // a code beyond the dictionary
  SizeMismatch = -9,     // decompressed or stored size other than the header says
  TooLarge = -10,        // beyond the reader's limit
  NoDesign = -11,        // an archive without a lens design, a catalog without a lens
  NotLensText = -12,     // a decoded lens text that does not begin "VERS "
  BadNumber = -13,       // a lens's EFL or entrance pupil is not finite
};

}  // namespace zmx
