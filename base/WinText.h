// UTF-8, the converter's own text, to and from the UTF-16 of the wide Win32
// functions; every Win32 call converts at this boundary, so that names in
// any script round-trip. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace zmx {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

}  // namespace zmx
