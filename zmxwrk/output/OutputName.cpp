#include "zmxwrk/output/OutputName.h"

#include "base/CText.h"
#include "base/PathUtil.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/SafeFile.h"

namespace zmx {

std::string OutputName(const std::string& folder, const std::string& lensFileName, const TZmxSystem& system,
                       bool several, int place, const std::string& ext) {
  std::string name = folder + SplitPath(FileNameOf(lensFileName)).name;
  if (several) {
    name += "~" + std::to_string(place + 1);
    std::string_view sysName = system.FName;
    std::string part(sysName.substr(0, FindSet(sysName, 0, "\t\r\n:+=\\|/\"'()*?<>[]{}@#$%^&")));
    while (!part.empty() && IsOneOf(part.back(), " _~`,;.!")) part.pop_back();
    part = Cp1251ToUtf8(part);  // file names are UTF-8 (on Windows converted to UTF-16 at the boundary)
    // The file name must fit the file system's 255 bytes: the part taken
    // from the design's name gives way, never splitting a character.
    const size_t fixed = name.size() - folder.size() + 1 + ext.size();
    if (fixed + part.size() > kFileNameBytesMax) {
      size_t cut = fixed < kFileNameBytesMax ? kFileNameBytesMax - fixed : 0;
      while (cut > 0 && (static_cast<unsigned char>(part[cut]) & 0xC0) == 0x80) --cut;
      part.resize(cut);
      while (!part.empty() && IsOneOf(part.back(), " _~`,;.!")) part.pop_back();
    }
    if (!part.empty() && name.size() + part.size() < kOutputNameLimit) {
      if (sysName.empty() || sysName[0] != '~') name += "~";
      name += part;
    }
    for (size_t k = folder.size(); k < name.size(); ++k)
      if (IsOneOf(name[k], " ,;.")) name[k] = '_';
  }
  return name + ext;
}

std::string DefaultModelName(const std::string& lensName, const TZmxSystem& system, bool several) {
  std::string name = lensName;
  if (!several) return name;
  std::string_view sysName = system.FName;
  std::string part(sysName.substr(0, FindSet(sysName, 0, " \t\r\n:;,.+=\\|/\"'()*?<>[]{}@#$%^&!~`")));
  part = Cp1251ToUtf8(part);
  if (!part.empty() && name.size() + part.size() < kDefaultNameLimit) {
    if (sysName[0] != '_') name += "_";
    name += part;
  }
  return name;
}

}  // namespace zmx
