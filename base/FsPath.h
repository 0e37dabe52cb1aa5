// std::filesystem for the UTF-8 path strings the converter holds. The narrow
// forms of std::filesystem::path go through the ANSI code page on Windows,
// which turns a Cyrillic name into another one; these go through UTF-8.
#pragma once

#include <filesystem>
#include <string>

namespace zmx {

std::filesystem::path FsPath(const std::string& utf8);
std::string Utf8OfPath(const std::filesystem::path& path);

// path made absolute against the current folder and normal ("a/./b/.." is
// "a/"); path itself when that fails.
std::string AbsolutePath(const std::string& path);

// A key that is the same for every spelling of one folder ("out", "./out/",
// "in/../out", "out//", a link to it; on Windows '\\' beside '/' and either
// case): the folder's identity on its volume once it exists, else its
// absolute normal path (upper-cased as NTFS compares names on Windows).
std::string FolderKey(const std::string& folder);

// Makes folder and every missing folder above it; true when it is a folder
// afterwards, else false with the system's reason in *why.
bool MakeFolders(const std::string& folder, std::string* why = nullptr);

// The first folder of path, from the top, that does not exist, as written
// in path ("out/a" for "out/a/b" when out exists); "" when none is missing.
std::string FirstMissingFolder(const std::string& path);

}  // namespace zmx
