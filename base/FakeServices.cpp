/*
 * Wraps the platform's services so that a test can watch calls and make chosen ones go wrong. A
 * method that injects failures first asks Log, which records the call and decides its fate; on
 * false the method answers with its own kind of failure and the platform is not reached, otherwise
 * the call is forwarded. Further switches, such as a write limit or a set of unreadable folders,
 * are checked in the methods themselves. One mutex guards the recorded calls and counters; Log
 * takes it itself, so a method must not hold it when calling Log.
 */
#include "base/FakeServices.h"

#include <csignal>
#include <mutex>
#include <new>
#include <stdexcept>

namespace zmx {

// Returns false when this call must fail, and can also throw or end the process. The call is
// recorded before any of these injected faults strikes, so calls shows the one that failed too.
bool FakeServices::Log(const std::string& op, const std::string& arg) {
  // Runs before the lock is taken, so a callback that waits does not block other threads on it.
  if (onCall) onCall(op, arg);
  std::lock_guard<std::mutex> hold(lock_);  // catalogs are read on several threads at once
  calls.push_back(op + " " + arg);
  // Thrown before the counters advance, so such a call does not count towards failingCall or
  // throwingCall. An empty outOfMemoryOn is found in every argument and so matches each call of
  // op.
  if (outOfMemory.count(op) && arg.find(outOfMemoryOn) != std::string::npos) throw std::bad_alloc();
  const int n = ++callCount_[op];
  if (injectOn.empty() || arg.find(injectOn) != std::string::npos) {
    // Counts matching calls apart from callCount_. With injectOn "b" and calls on a, b and b, the
    // third has n = 3 but k = 2, so a throwingCall of 2 fires there.
    const int k = ++injectCount_[op];
#ifndef _WIN32
    auto kill = killingCall.find(op);
    if (kill != killingCall.end() && kill->second == k) raise(SIGKILL);
#endif
    auto thrown = throwingCall.find(op);
    if (thrown != throwingCall.end() && thrown->second == k) throw std::runtime_error("injected failure of " + op);
  }
  auto it = failingCall.find(op);
  return failing.count(op) == 0 && (it == failingCall.end() || it->second != n);
}

std::optional<uint32_t> FakeServices::FileAttributes(const std::string& path) {
  if (!Log("FileAttributes", path)) return std::nullopt;
  return PlatformServices().FileAttributes(path);
}
bool FakeServices::SetArchiveOnly(const std::string& path) {
  return Log("SetArchiveOnly", path) && PlatformServices().SetArchiveOnly(path);
}
bool FakeServices::DeleteFile(const std::string& path) {
  return Log("DeleteFile", path) && PlatformServices().DeleteFile(path);
}
ReadStatus FakeServices::ReadWholeFile(const std::string& path, std::string& bytes) {
  if (!Log("ReadWholeFile", path)) return ReadStatus::CannotOpen;
  return PlatformServices().ReadWholeFile(path, bytes);
}
std::string FakeServices::ReadErrorCause(const std::string& path) {
  // The answer of Log is dropped, so naming this operation in failing has no effect; an injected
  // throw or kill still happens.
  Log("ReadErrorCause", path);
  return PlatformServices().ReadErrorCause(path);
}
WriteStatus FakeServices::WriteNewFile(const std::string& path, std::string_view bytes, FlushMode flush,
                                       std::string* error) {
  if (!Log("WriteNewFile", path)) {
    if (error) *error = "injected failure";
    return WriteStatus::Failed;
  }
  // A limit of 10 lets 10 bytes through and refuses 11; 0 refuses all but an empty file, and a
  // negative limit is none. Refusal comes before the platform is called, so no partial file
  // appears.
  if (writeLimit >= 0 && bytes.size() > size_t(writeLimit)) {
    if (error) *error = "No space left on device";
    return WriteStatus::Failed;
  }
  return PlatformServices().WriteNewFile(path, bytes, flush, error);
}
bool FakeServices::FlushFile(const std::string& path, std::string* error, bool synced) {
  {
    // The block ends the lock before Log runs: Log locks the same non-recursive mutex, and holding
    // it here would deadlock. The flag is recorded even when the flush is then made to fail.
    std::lock_guard<std::mutex> hold(lock_);
    flushesSynced.push_back(synced);
  }
  if (!Log("FlushFile", path)) {
    if (error) *error = "Input/output error";
    return false;
  }
  return PlatformServices().FlushFile(path, error, synced);
}
void FakeServices::ReleaseTemporary(const std::string& path) {
  Log("ReleaseTemporary", path);
  PlatformServices().ReleaseTemporary(path);
}
RenameStatus FakeServices::RenameFile(const std::string& from, const std::string& to, std::string* error) {
  if (!Log("RenameFile", from + " -> " + to)) {
    if (error) *error = "injected failure";
    return RenameStatus::Failed;
  }
  // An injected failure above does not use up a busy answer. With renamesBusy at 2, two renames
  // are answered Busy and the third reaches the platform.
  if (renamesBusy > 0) {
    --renamesBusy;
    if (error) *error = "The process cannot access the file because it is being used by another process";
    return RenameStatus::Busy;
  }
  return PlatformServices().RenameFile(from, to, error);
}
bool FakeServices::SyncFolder(const std::string& folder) {
  return Log("SyncFolder", folder) && PlatformServices().SyncFolder(folder);
}
bool FakeServices::SyncFileSystems(const std::vector<std::string>& folders) {
  std::string all;
  for (const std::string& f : folders) all += (all.empty() ? "" : " ") + f;
  return Log("SyncFileSystems", all) && PlatformServices().SyncFileSystems(folders);
}
void FakeServices::Pause(int milliseconds) { Log("Pause", std::to_string(milliseconds)); }
bool FakeServices::FolderWritable(const std::string& folder) {
  if (!Log("FolderWritable", folder) || readOnlyFolders.count(folder)) return false;
  return PlatformServices().FolderWritable(folder);
}
bool FakeServices::SetReadOnly(const std::string& path) {
  return Log("SetReadOnly", path) && PlatformServices().SetReadOnly(path);
}
std::optional<double> FakeServices::SecondsSinceModified(const std::string& path) {
  if (!Log("SecondsSinceModified", path)) return std::nullopt;
  return PlatformServices().SecondsSinceModified(path);
}
std::string FakeServices::ExecutablePath() {
  Log("ExecutablePath", "");
  return executablePath.empty() ? PlatformServices().ExecutablePath() : executablePath;
}
std::string FakeServices::CurrentFolder() {
  Log("CurrentFolder", "");
  return PlatformServices().CurrentFolder();
}
std::string FakeServices::DriveRoot() { return PlatformServices().DriveRoot(); }
std::vector<DirEntry> FakeServices::FindFiles(const std::string& folder, std::string_view pattern,
                                             std::string* error) {
  if (!Log("FindFiles", folder + " " + std::string(pattern)) || unreadableFolders.count(folder)) {
    if (error) *error = "Permission denied";
    return {};
  }
  return PlatformServices().FindFiles(folder, pattern, error);
}
std::string FakeServices::RegistryString(std::string_view root, std::string_view key, std::string_view value) {
  if (!Log("RegistryString", std::string(root) + "\\" + std::string(key) + " " + std::string(value))) return {};
  return PlatformServices().RegistryString(root, key, value);
}
bool FakeServices::RegistryKeyExists(std::string_view root, std::string_view key) {
  if (!Log("RegistryKeyExists", std::string(root) + "\\" + std::string(key))) return false;
  return PlatformServices().RegistryKeyExists(root, key);
}
std::vector<std::string> FakeServices::WindowsProgramCommand(const std::string& program, const std::string& file) {
  Log("WindowsProgramCommand", program + " " + file);
  return PlatformServices().WindowsProgramCommand(program, file);
}
std::string FakeServices::LocalPath(const std::string& path) { return PlatformServices().LocalPath(path); }
bool FakeServices::RunWorkers(int workers, size_t tasks, const WorkerWork& work, const WorkerReceive& receive,
                              std::vector<TWorkerEnd>* ends) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++workerRuns;
  }
  if (noWorkers) return false;
  return PlatformServices().RunWorkers(workers, tasks, work, receive, ends);
}

void FakeServices::RunThreads(size_t tasks, int threads, const std::function<void(size_t task)>& task) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++threadRuns;
  }
  PlatformServices().RunThreads(tasks, threads, task);
}

int FakeServices::Processors() { return processors > 0 ? processors : PlatformServices().Processors(); }
bool FakeServices::ErrorIsTerminal() { return terminal >= 0 ? terminal == 1 : PlatformServices().ErrorIsTerminal(); }
bool FakeServices::InterfaceIsRussian() {
  return russianInterface >= 0 ? russianInterface == 1 : PlatformServices().InterfaceIsRussian();
}

ReadStatus FakeServices::ReadStandardInput(std::string& bytes) {
  Log("ReadStandardInput", "-");
  // A set but empty standardInput yields Empty; only an unset one falls through to the real input.
  if (!standardInput) return PlatformServices().ReadStandardInput(bytes);
  bytes = *standardInput;
  return bytes.empty() ? ReadStatus::Empty : ReadStatus::Ok;
}

std::string FakeServices::Environment(const char* name) {
  auto it = environment.find(name);
  if (it == environment.end()) return PlatformServices().Environment(name);
  // A name present without a value reads as empty, which hides a variable the process really has.
  return it->second.value_or("");
}

}  // namespace zmx
