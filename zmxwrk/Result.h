// What a reader or writer gives back: a status, where reading stopped, and
// the words for the status from one table, in English or in Russian. Every
// front end shows results through Describe(), so the command line and the
// window say the same thing for the same code.
//
// Out of memory is one policy for both programs: the core never catches
// std::bad_alloc except where a code names it (a file too large to hold
// gives its source's NoMemory code); anywhere else it reaches the front
// end's boundary (zmxconv's main, every handler of the window), which shows
// OutOfMemoryText() and ends the operation, leaving what was written whole.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/Language.h"

namespace zmx {

// Which reader or writer spoke: each has codes of its own.
enum class ResultSource : uint8_t {
  Lens,               // the ZMX reader: ZmxResult (kept systems when positive)
  Archive,            // a ZEMAX archive (.zar): VendorResult
  LensCatalog,        // a binary lens catalog (.zmf): VendorResult
  GlassCatalog,       // an AGF catalog: AgfResult (glasses read when positive)
  Coefficients,       // reading the coefficient file: CoefReadResult
  CoefficientsWrite,  // writing it: CoefWriteResult
  Model,              // the model writers: SaveResult (bodies written when positive)
  File,               // replacing a file safely (SafeFile): ReplaceResult
};

// The words of a source's code; a success gives "no error" ("без ошибок"),
// a code no table row holds gives an empty text. Russian texts are those
// the window has always shown, exactly, where it has shown any.
const char* Describe(ResultSource source, int code, Language language = Language::English);

// The words for running out of memory, wherever it happens.
const char* OutOfMemoryText(Language language = Language::English);

struct TResult {
  TResult() = default;
  TResult(ResultSource source_, int status_, int line_ = 0, int64_t offset_ = -1, std::string detail_ = {})
      : source(source_), status(status_), line(line_), offset(offset_), detail(std::move(detail_)) {}

  ResultSource source = ResultSource::Lens;
  int status = 0;       // the source's code: a count or 0 on success, negative on failure
  int line = 0;         // in a text file, the line (from 1) where reading stopped; 0: none
  int64_t offset = -1;  // in a binary file, the byte where reading stopped; -1: none
  std::string detail;   // what the code alone does not say (the system's reason for a failed write)
  std::string detailRu;  // the detail in Russian, where the core words it; empty: detail in both (a system's reason)

  bool Failed() const { return status < 0; }
  const std::string& DetailIn(Language language) const {
    return language == Language::Russian && !detailRu.empty() ? detailRu : detail;
  }
  // An archive or a binary lens catalog: a container of lens files.
  bool FromContainer() const { return source == ResultSource::Archive || source == ResultSource::LensCatalog; }
  const char* Describe(Language language = Language::English) const {
    return zmx::Describe(source, status, language);
  }
};

// The status words with where reading stopped and the detail:
// "-4 a stored size goes beyond the end of the file (at byte 1024)".
std::string ResultText(const TResult& result, Language language = Language::English);

// Who spoke, as a refusal names it: "archive", "lens catalog" ("архив", "каталог линз").
const char* SourceName(ResultSource source, Language language = Language::English);
// ResultText after the name of who spoke, as every front end shows a
// container's refusal: "archive: -10 the archive goes beyond the reader's
// limits (at byte 4096): member X decompresses to more than 64 MiB".
std::string NamedResultText(const TResult& result, Language language = Language::English);

}  // namespace zmx
