// The Windows registry and drive letters as a Wine prefix keeps them, so
// that a ZEMAX installed under Wine is found with no set-up: the prefix's
// registry files are text, and its drive letters are links in dosdevices/.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zmx {

// $WINEPREFIX, else ~/.wine; empty when neither can be named.
std::string WinePrefix();

// "C:\\a\\b" -> "<prefix>/dosdevices/c:/a/b", each component matched
// ignoring letter case when the exact name is not there, as Windows finds
// it; other paths are returned unchanged.
std::string WinePathToNative(const std::string& path);

// The other way: a local path as Windows programs under the prefix name it,
// through the drive whose folder holds it most closely ("/home/u/a.zmx" is
// "Z:\\home\\u\\a.zmx" where z: is the root); unchanged when no drive holds it.
std::string NativeToWinePath(const std::string& path);

// What one registry file says of a key: whether it is there (also when only
// its subkeys are written), and its string value of that name (REG_SZ or
// REG_EXPAND_SZ, escapes undone, in UTF-8). Keys and value names compare
// ignoring case; an empty value name is the key's default value. Damaged
// text gives "not found", never more.
struct TRegLookup {
  bool keyFound = false;
  std::optional<std::string> value;
};
TRegLookup LookUpRegText(std::string_view text, std::string_view key, std::string_view value);

}  // namespace zmx
