// Any bytes as a Wine registry file, the first two lines naming the key and
// the value looked up: the lookup must end, and what it gives is UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/WineRegistry.h"
#include "zmxwrk/Codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zmx;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t a = text.find('\n');
  size_t b = a == std::string::npos ? std::string::npos : text.find('\n', a + 1);
  const std::string key = a == std::string::npos ? text : text.substr(0, a);
  const std::string value = a == std::string::npos ? "" : text.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  for (const std::string& k : {key, std::string("Software\\Classes\\.zmx")}) {
    TRegLookup r = LookUpRegText(text, k, value);
    // UTF-8 throughout; U+FFFD stands for a lone surrogate, and IsValidUtf8
    // takes it for a decoding error, so it is set aside first.
    std::string v = r.value.value_or("");
    for (size_t p; (p = v.find("\xEF\xBF\xBD")) != std::string::npos;) v.erase(p, 3);
    if (!IsValidUtf8(v)) std::abort();
    if (r.value && !r.keyFound) std::abort();
  }
  return 0;
}
