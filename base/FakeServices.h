// A recording fake of the system services for tests: every call is logged
// as "Op path", forwarded to the platform's services, and may be made to fail.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/SysServices.h"

namespace zmx {

class FakeServices final : public SysServices {
 public:
  std::vector<std::string> calls;
  // Operations ("WriteNewFile", "RenameFile", ...) that fail without
  // touching the disk.
  std::set<std::string> failing;
  // Operations that run out of memory (throw std::bad_alloc) on a path
  // holding outOfMemoryOn, as a call deep in the work may.
  std::set<std::string> outOfMemory;
  std::string outOfMemoryOn;
  // When set, WriteNewFile fails for more bytes than this, as a full disk
  // would, leaving no file.
  long writeLimit = -1;
  // Operations whose n-th call (from 1) alone fails: {"FlushFile", 2}.
  std::map<std::string, int> failingCall;
  // Called with each operation and its path before it runs (a test may
  // wait there, or look at the disk meanwhile); on any thread.
  std::function<void(const std::string& op, const std::string& arg)> onCall;
  // Operations whose n-th call (from 1) ends the process at once, as kill -9
  // would (POSIX): {"RenameFile", 2} kills a worker between two renames.
  std::map<std::string, int> killingCall;
  // When set, killingCall and throwingCall count only the calls whose path
  // holds it (a worker converting that input dies, the others go on).
  std::string injectOn;
  // Renames answered Busy (another process holds the file) before one goes through.
  int renamesBusy = 0;
  // Of each FlushFile, whether it was told its file system had been synced.
  std::vector<bool> flushesSynced;

  std::optional<uint32_t> FileAttributes(const std::string& path) override;
  bool SetArchiveOnly(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  ReadStatus ReadWholeFile(const std::string& path, std::string& bytes) override;
  std::string ReadErrorCause(const std::string& path) override;
  WriteStatus WriteNewFile(const std::string& path, std::string_view bytes, FlushMode flush,
                           std::string* error) override;
  bool FlushFile(const std::string& path, std::string* error, bool synced) override;
  void ReleaseTemporary(const std::string& path) override;
  RenameStatus RenameFile(const std::string& from, const std::string& to, std::string* error) override;
  bool SyncFolder(const std::string& folder) override;
  bool SyncFileSystems(const std::vector<std::string>& folders) override;
  void Pause(int milliseconds) override;  // recorded, not waited
  bool SetReadOnly(const std::string& path) override;
  bool FolderWritable(const std::string& folder) override;
  std::set<std::string> readOnlyFolders;  // reported as not writable, whoever runs the test
  std::optional<double> SecondsSinceModified(const std::string& path) override;
  std::string ExecutablePath() override;
  std::string CurrentFolder() override;
  std::string DriveRoot() override;
  std::vector<DirEntry> FindFiles(const std::string& folder, std::string_view pattern,
                                  std::string* error = nullptr) override;
  // Folders whose listing fails as an unreadable folder's does, whoever runs the test.
  std::set<std::string> unreadableFolders;
  std::string RegistryString(std::string_view root, std::string_view key, std::string_view value) override;
  bool RegistryKeyExists(std::string_view root, std::string_view key) override;
  std::vector<std::string> WindowsProgramCommand(const std::string& program, const std::string& file) override;
  std::string LocalPath(const std::string& path) override;

  std::string executablePath;  // what ExecutablePath() reports when set

  // The process and its machine, forwarded unless set here:
  bool RunWorkers(int workers, size_t tasks, const WorkerWork& work, const WorkerReceive& receive,
                  std::vector<TWorkerEnd>* ends) override;
  void RunThreads(size_t tasks, int threads, const std::function<void(size_t task)>& task) override;
  int Processors() override;
  bool ErrorIsTerminal() override;
  std::string Environment(const char* name) override;
  bool InterfaceIsRussian() override;
  ReadStatus ReadStandardInput(std::string& bytes) override;
  std::optional<std::string> standardInput;  // what standard input holds, when set
  bool noWorkers = false;  // no worker process can be made (as on Windows): the caller works alone
  // Operations whose n-th call (from 1) throws, as a failure deep in the
  // work may: in a worker process, the worker then ends with 70.
  std::map<std::string, int> throwingCall;
  int processors = 0;                   // ProcessorCount when above 0
  int terminal = -1;                    // StderrIsTerminal: 0 no, 1 yes, -1 the platform's answer
  int russianInterface = -1;            // PlatformLanguageIsRussian: likewise
  // Environment variables as the test sets them: a value, or nullopt for unset;
  // a name not here is the process's own.
  std::map<std::string, std::optional<std::string>> environment;
  int workerRuns = 0, threadRuns = 0;  // how often each was asked for

 private:
  bool Log(const std::string& op, const std::string& arg);
  std::map<std::string, int> callCount_, injectCount_;
  std::mutex lock_;
};

}  // namespace zmx
