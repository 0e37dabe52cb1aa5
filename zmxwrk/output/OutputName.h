// The name under which the all-files conversion writes each system.
#pragma once

#include <string>

#include "zmxwrk/lens/ZmxSystem.h"

namespace zmx {

inline constexpr size_t kOutputNameLimit = 506;

// folder (with its trailing separator) + the lens file's name + ext for a
// file of one system; for a file of several, "~<place + 1>" (place: the
// system's place among those the file keeps, from 0) and "~" and
// the system's name (cut at its first special character, trailing blanks and
// punctuation dropped, only when the result stays below 506 bytes), with
// blanks, commas, semicolons and points after the folder made '_'. The
// system's name is Windows-1251 text and is converted to UTF-8 on POSIX.
// The file name is kept within 255 bytes: the system's name is cut first,
// then the lens file's name (never inside a character); the number and the
// extension stay whole.
std::string OutputName(const std::string& folder, const std::string& lensFileName, const TZmxSystem& system,
                       bool several, int place, const std::string& ext);

// Two lens files whose models could ever get one name in one run share a
// key, and files of different keys never do, so that they may convert in any
// order, at once: the models' folder by its identity (FolderKey), and the
// lens file's name as OutputName maps it, up to its first '~' (a name of
// the ~N~ scheme of a shorter one), upper-cased as NTFS compares names and
// cut below where OutputName could cut it.
std::string CollisionKey(const std::string& modelFolder, const std::string& lensFileName);

inline constexpr size_t kDefaultNameLimit = 250;

// The name the save dialog proposes for one system (no folder, no
// extension): the lens file's name, and for a file of several systems "_"
// and the system's name up to its first blank or special character, when
// that is not empty and the whole stays below 250 bytes ("Lens_Double" for
// the system "Double Gauss f/2" of Lens.zmf). UTF-8 on POSIX.
std::string DefaultModelName(const std::string& lensName, const TZmxSystem& system, bool several);

}  // namespace zmx
