// Replacing files so that nothing is lost: the new content goes to a
// temporary file beside the target, created atomically so that no other run
// and no planted link can take it, and guarded from its creation so that an
// interrupt leaves none; it is flushed to the disk and only then renamed
// over the target, and the folder is synced after the renames, so that after
// a crash or a power cut every target is whole old or whole new.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zmxwrk/Result.h"

namespace zmx {

// Results of PrepareTarget and ReplaceTarget below 0 (source File).
enum class ReplaceResult : int { Replaced = 0, CannotReplace = -1, NotAFile = -2 };

// Checks the target: NotAFile when it is a folder or a volume label.
TResult PrepareTarget(const std::string& path);

// Replaces one file (a group of one, below). The old file's permissions are
// changed only where the rename needs it, and put back if the rename still
// fails. On any failure the old file is untouched, no temporary file is
// left, and the result says why (CannotReplace, with the system's reason in
// its detail, or NotAFile).
TResult ReplaceTarget(const std::string& path, const std::string& bytes);

// Replaces many files as one group commit: each file's temporary is written
// as it is added; Commit flushes them all, then renames each over its
// target, then syncs each folder once. What is not committed goes with the
// group.
class TReplaceGroup {
 public:
  TReplaceGroup() = default;
  ~TReplaceGroup();
  TReplaceGroup(const TReplaceGroup&) = delete;
  TReplaceGroup& operator=(const TReplaceGroup&) = delete;

  // Writes bytes to a new temporary beside path: false, with the reason in
  // *why, when path is a folder, its name is too long or the temporary
  // cannot be written; nothing of it stays then.
  bool Add(const std::string& path, const std::string& bytes, std::string* why);
  // Files added since the last commit.
  size_t Size() const { return pending_.size(); }

  struct TOutcome {
    std::string path;
    bool replaced = false;
    // Replaced, but its folder could not be synced: the new name may not
    // outlast a power cut (why says so).
    bool unsynced = false;
    std::string why;  // when not replaced (its old file is untouched then), or unsynced
  };
  struct TPlacing {
    std::string path, tmp;  // a target and the flushed temporary about to be renamed over it
  };
  // Every file added since the last commit, in the order added. placing,
  // when given, is told which temporaries are to be renamed over which
  // targets once every one is flushed and before the first rename (so that
  // who watches this process can tell, should it end, what was put in place).
  std::vector<TOutcome> Commit(const std::function<void(const std::vector<TPlacing>&)>& placing = nullptr);

 private:
  using Pending = TPlacing;
  std::vector<Pending> pending_;
  int next_ = 0;  // the number of the next temporary name
};

// The longest file name (one path component) the file systems take, in bytes.
inline constexpr size_t kFileNameBytesMax = 255;

// Temporary names are short (".zmxtmp-PID-N"), whatever the target's length.
inline constexpr const char* kTemporaryPrefix = ".zmxtmp-";

// A rename that another process blocks for the moment (Windows) is tried
// again this many times, the k-th time after k times this pause (at most 100 ms).
inline constexpr int kRenameRetries = 10;
inline constexpr int kRenamePauseMs = 20;

// Removes the temporary files of our naming scheme in folder (with its
// trailing separator, or empty) that are older than a minute and whose
// writer (the process named in the name) no longer runs: what a run that
// was killed while writing left behind. Returns how many went.
int RemoveStaleTemporaries(const std::string& folder);
// Removes the temporaries of the process pid in folder, whatever their age:
// a worker of this run that ended before it renamed them. Returns how many went.
int RemoveTemporariesOf(const std::string& folder, int pid);

}  // namespace zmx
