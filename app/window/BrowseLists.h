// What the browsing controls list, for every renderer alike: the filter
// list's pairs, a mask of several patterns, the files of a folder under a
// mask, and the folder list (the path from the root down, then the
// subfolders). Names are UTF-8, as the file system services give them.
#pragma once

#include <string>
#include <vector>

namespace zmx {

// "desc|pattern|desc|pattern" into its pairs.
struct TFilterItem {
  std::string description, mask;
};
std::vector<TFilterItem> ParseFilter(const std::string& filter);

// Whether a file name matches a mask of patterns separated by ';'
// ("*.zmx;*.zmf"), ignoring letter case; "*.*" matches every name.
bool MatchesMask(const std::string& name, const std::string& mask);

// The names the file list shows for folder: plain files that are not
// hidden and match mask, sorted by name.
std::vector<std::string> ListedFiles(const std::string& folder, const std::string& mask);

// One line of the folder list.
struct TFolderItem {
  std::string name;  // as shown, without the indent
  std::string path;  // the folder it opens
  int depth = 0;     // its indent: 0 for the root
  bool open = false; // on the path to the current folder (shown open)
};
// The folder list for folder (no trailing separator but a root's own): the
// root, each folder down to folder, then folder's subfolders that are not
// hidden, sorted. Folders given with '\\' (Windows) keep it.
std::vector<TFolderItem> FolderListItems(const std::string& folder);

}  // namespace zmx
