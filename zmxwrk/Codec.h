// Text encodings: lens files, catalogs and model files are single-byte
// Windows-1251 text; file systems and JSON are UTF-8. Lens files written
// outside Russia are often eight-bit Windows-1252 ("Ø25 mm" of a Thorlabs
// lens): GuessCodePage tells which of the two a text is, from its letters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zmx {

enum class TextEncoding { Bytes, Utf8Bom, Utf16Le, Utf16Be };

// A file that begins with a UTF-8, UTF-16 LE or UTF-16 BE byte-order mark is
// decoded in place to Windows-1251 bytes (a character the code page lacks
// becomes '?'); a file without a mark is left as it is. Every reader calls
// this right after the whole-file read.
TextEncoding DecodeToSingleByte(std::string& bytes);

std::string Cp1251ToUtf8(std::string_view bytes);
// Characters that Windows-1251 lacks become missing.
std::string Utf8ToCp1251(std::string_view utf8, char missing);
// The eight-bit code page of a lens file's text, where its letters decide
// it; Unknown where they do not (no letters beyond ASCII, or both kinds).
enum class CodePage : uint8_t { Unknown, Windows1251, Windows1252 };
// Cyrillic words are runs of letters beyond ASCII; in Western European text
// such a letter stands beside ASCII letters or alone beside a digit
// ("Müller", "Ø25"); a byte one of the pages lacks speaks against it. One
// kind of evidence more than three times the other decides.
CodePage GuessCodePage(std::string_view bytes);
std::string Cp1252ToUtf8(std::string_view bytes);
// Lens text in the page given; Unknown reads as Windows-1251, the converter's own.
std::string LensTextToUtf8(std::string_view bytes, CodePage page);

// True when s is well-formed UTF-8 (as a POSIX file name normally is).
bool IsValidUtf8(std::string_view s);
// The Windows-1251 byte of a Unicode character, or -1.
int UnicodeToCp1251(uint32_t cp);

}  // namespace zmx
