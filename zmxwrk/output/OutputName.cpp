#include "zmxwrk/output/OutputName.h"

#include <algorithm>

#include "base/CText.h"
#include "base/FsPath.h"
#include "base/PathUtil.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/SafeFile.h"

namespace zmx {

namespace {

// Cuts s to at most n bytes, never inside a UTF-8 character.
void CutUtf8(std::string& s, size_t n) {
  if (s.size() <= n) return;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
}

}  // namespace

std::string OutputName(const std::string& folder, const std::string& lensFileName, const TZmxSystem& system,
                       bool several, int place, const std::string& ext) {
  // The file name must fit the file system's 255 bytes: the part taken from
  // the design's name gives way first, then the lens file's name; the number
  // and the extension stay, so that the names of a file's designs stay apart.
  const size_t room = ext.size() < kFileNameBytesMax ? kFileNameBytesMax - ext.size() : 0;
  std::string stem(SplitPath(FileNameOf(lensFileName)).name);
  if (!several) {
    CutUtf8(stem, room);
    return folder + stem + ext;
  }
  const std::string number = "~" + std::to_string(place + 1);
  CutUtf8(stem, room > number.size() ? room - number.size() : 0);
  std::string name = folder + stem + number;
  std::string_view sysName = system.FName;
  std::string part(sysName.substr(0, FindSet(sysName, 0, "\t\r\n:+=\\|/\"'()*?<>[]{}@#$%^&")));
  while (!part.empty() && IsOneOf(part.back(), " _~`,;.!")) part.pop_back();
  part = Cp1251ToUtf8(part);  // file names are UTF-8 (on Windows converted to UTF-16 at the boundary)
  const size_t fixed = stem.size() + number.size() + 1 + ext.size();
  if (fixed + part.size() > kFileNameBytesMax) {
    CutUtf8(part, fixed < kFileNameBytesMax ? kFileNameBytesMax - fixed : 0);
    while (!part.empty() && IsOneOf(part.back(), " _~`,;.!")) part.pop_back();
  }
  if (!part.empty() && name.size() + part.size() < kOutputNameLimit) {
    if (sysName.empty() || sysName[0] != '~') name += "~";
    name += part;
  }
  for (size_t k = folder.size(); k < name.size(); ++k)
    if (IsOneOf(name[k], " ,;.")) name[k] = '_';
  return name + ext;
}

std::string CollisionKey(const std::string& modelFolder, const std::string& lensFileName) {
  std::string stem(SplitPath(FileNameOf(lensFileName)).name);
  stem.resize(std::min(stem.size(), stem.find('~')));
  for (char& c : stem)
    if (IsOneOf(c, " ,;.")) c = '_';
  // Stems that share their first 200 bytes may be cut to one name (at 255
  // bytes less the number and the extension); folded, those bytes are 100 at least.
  std::string key = UpperFileName(stem);
  key.resize(std::min<size_t>(key.size(), 100));
  return FolderKey(modelFolder) + '\n' + key;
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
