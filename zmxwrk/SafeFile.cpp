#include "zmxwrk/SafeFile.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"

namespace zmx {

namespace {

void Discard(const std::string& tmp) {
  Sys().DeleteFile(tmp);
  Sys().ReleaseTemporary(tmp);
}

// Renames tmp over path. A protected target is made writable for the rename
// alone, and protected again if the rename still fails; a target that
// another process holds for the moment is tried again after short pauses.
bool RenameInto(const std::string& tmp, const std::string& path, std::string* why) {
  std::string error;
  RenameStatus st = Sys().RenameFile(tmp, path, &error);
  std::optional<uint32_t> attr;
  bool unprotected = false;
  if (st != RenameStatus::Ok) {
    attr = Sys().FileAttributes(path);
    if (attr && (*attr & kAttrProtected) && Sys().SetArchiveOnly(path)) {
      unprotected = true;
      st = Sys().RenameFile(tmp, path, &error);
    }
  }
  for (int k = 1; st == RenameStatus::Busy && k <= kRenameRetries; ++k) {
    Sys().Pause(std::min(kRenamePauseMs * k, 100));
    st = Sys().RenameFile(tmp, path, &error);
  }
  if (st == RenameStatus::Ok) return true;
  if (unprotected && (*attr & kAttrReadOnly)) Sys().SetReadOnly(path);
  *why = "it cannot be replaced: " + error;
  return false;
}

}  // namespace

TResult PrepareTarget(const std::string& path) {
  auto attr = Sys().FileAttributes(path);
  return {ResultSource::File, int(attr && (*attr & kAttrNotFile) ? ReplaceResult::NotAFile : ReplaceResult::Replaced)};
}

TReplaceGroup::~TReplaceGroup() {
  for (const Pending& p : pending_) Discard(p.tmp);
}

bool TReplaceGroup::Add(const std::string& path, const std::string& bytes, std::string* why) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  if (PrepareTarget(path).Failed()) return fail("it is a folder");
  if (FileNameOf(path).size() > kFileNameBytesMax) return fail("its name is longer than 255 bytes");
  // Beside the target, so the rename stays on one file system and either the
  // old or the complete new file is there.
  const std::string stem =
      std::string(FolderOf(path)) + kTemporaryPrefix + std::to_string(CurrentProcessId()) + "-";
  std::string error;
  for (int tries = 0; tries <= 1000; ++tries) {
    std::string tmp = stem + std::to_string(next_++);
    WriteStatus st = Sys().WriteNewFile(tmp, bytes, FlushMode::Later, &error);
    if (st == WriteStatus::Ok) {
      pending_.push_back({path, std::move(tmp)});
      return true;
    }
    if (st == WriteStatus::Failed) return fail(error);
  }
  return fail("no free temporary name beside it");
}

std::vector<TReplaceGroup::TOutcome> TReplaceGroup::Commit(
    const std::function<void(const std::vector<TPlacing>&)>& placing) {
  std::vector<Pending> pending;
  pending.swap(pending_);
  std::vector<TOutcome> out(pending.size());
  // Every temporary is on the disk before the first rename: renamed
  // unflushed, a crash could leave a target empty or cut. The file systems
  // are flushed whole first, so that the disk is waited for once, not once
  // a file; each file's own flush then only learns its own failure (and
  // flushes it alone where they could not be).
  std::vector<std::string> folders;
  auto addFolder = [&folders](const std::string& path) {
    const std::string folder(FolderOf(path));
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  };
  for (const Pending& p : pending) addFolder(p.path);
  const bool synced = !folders.empty() && Sys().SyncFileSystems(folders);
  for (size_t i = 0; i < pending.size(); ++i) {
    out[i].path = pending[i].path;
    out[i].replaced = Sys().FlushFile(pending[i].tmp, &out[i].why, synced);
    if (!out[i].replaced) Discard(pending[i].tmp);
  }
  if (placing) {
    std::vector<TPlacing> flushed;
    for (size_t i = 0; i < pending.size(); ++i)
      if (out[i].replaced) flushed.push_back(pending[i]);
    if (!flushed.empty()) placing(flushed);
  }
  folders.clear();
  for (size_t i = 0; i < pending.size(); ++i) {
    if (!out[i].replaced) continue;
    out[i].replaced = RenameInto(pending[i].tmp, pending[i].path, &out[i].why);
    if (!out[i].replaced) Sys().DeleteFile(pending[i].tmp);
    Sys().ReleaseTemporary(pending[i].tmp);
    if (out[i].replaced) addFolder(pending[i].path);
  }
  // The new names are on the disk too: once a file system, else once a
  // folder, never once a file. A folder that cannot be synced is told on
  // each model renamed into it.
  if (!folders.empty() && !Sys().SyncFileSystems(folders))
    for (const std::string& folder : folders) {
      if (Sys().SyncFolder(folder)) continue;
      for (TOutcome& o : out)
        if (o.replaced && FolderOf(o.path) == folder) {
          o.unsynced = true;
          o.why = "its folder could not be synced to the disk, so the new file may not outlast a power cut";
        }
    }
  return out;
}

TResult ReplaceTarget(const std::string& path, const std::string& bytes) {
  if (PrepareTarget(path).Failed()) return {ResultSource::File, int(ReplaceResult::NotAFile), 0, -1, "it is a folder"};
  TReplaceGroup group;
  std::string reason;
  if (group.Add(path, bytes, &reason)) {
    TReplaceGroup::TOutcome r = group.Commit().front();
    if (r.replaced) return {ResultSource::File, int(ReplaceResult::Replaced)};
    reason = r.why;
  }
  return {ResultSource::File, int(ReplaceResult::CannotReplace), 0, -1, reason};
}

namespace {

// The writer's process id in a temporary's name ".zmxtmp-PID-N"; 0 when it names none.
int WriterOf(const std::string& name) {
  long pid = 0;
  const size_t p = std::string_view(kTemporaryPrefix).size();
  const size_t end = ReadInt(name, p, pid);
  return end > p && end < name.size() && name[end] == '-' && pid > 0 && pid <= INT32_MAX ? int(pid) : 0;
}

}  // namespace

int RemoveStaleTemporaries(const std::string& folder) {
  int removed = 0;
  for (const DirEntry& e : Sys().FindFiles(folder, std::string(kTemporaryPrefix) + "*")) {
    if (e.attributes & kAttrNotFile) continue;
    // A run that still writes (or has yet to rename) keeps its temporaries,
    // however long its group has been waiting; one of no known writer goes by its age.
    const int pid = WriterOf(e.name);
    if (pid && ProcessRuns(pid)) continue;
    auto age = Sys().SecondsSinceModified(folder + e.name);
    if (age && *age > 60 && Sys().DeleteFile(folder + e.name)) ++removed;
  }
  return removed;
}

int RemoveTemporariesOf(const std::string& folder, int pid) {
  int removed = 0;
  const std::string prefix = std::string(kTemporaryPrefix) + std::to_string(pid) + "-";
  for (const DirEntry& e : Sys().FindFiles(folder, prefix + "*"))
    if (!(e.attributes & kAttrNotFile) && Sys().DeleteFile(folder + e.name)) ++removed;
  return removed;
}

}  // namespace zmx
