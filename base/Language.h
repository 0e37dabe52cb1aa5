// The two languages users read: English, and Russian, the window's
// language and that of a Russian locale.
#pragma once

#include <cstdint>
#include <string>

namespace zmx {

enum class Language : uint8_t { English, Russian };

// A text of ours in both languages, for reasons composed where the
// language of the front end that shows them is not known.
struct TWords {
  std::string english;
  std::string russian;  // empty: the same as english (a file's own line, a name)

  const std::string& In(Language language) const {
    return language == Language::Russian && !russian.empty() ? russian : english;
  }
};

}  // namespace zmx
