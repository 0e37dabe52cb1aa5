// The operating-system services the converter's logic calls, behind one
// narrow interface: a POSIX and a Windows implementation, and a recording
// fake for tests. Nothing here shows anything to the user.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zmx {

// Windows attribute bits, which every implementation reports.
enum : uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrFolder = 0x10,
  kAttrArchive = 0x20,
};
inline constexpr uint32_t kAttrProtected = kAttrReadOnly | kAttrHidden | kAttrSystem;
inline constexpr uint32_t kAttrNotFile = kAttrVolume | kAttrFolder;

// Results of the whole-file read; the readers pass them on as their own codes.
enum class ReadStatus : int { Ok = 0, CannotOpen = -1, Empty = -2, NoMemory = -3, ShortRead = -4 };

// Results of creating a new file.
enum class WriteStatus : int { Ok = 0, Exists = 1, Failed = 2 };
enum class FlushMode { Now, Later };
// Results of a rename.
enum class RenameStatus : int { Ok = 0, Busy = 1, Failed = 2 };

// How many files WriteNewFile guards at once in one process; one more fails.
inline constexpr int kGuardedFilesMax = 128;

using WorkerClaim = std::function<bool(size_t& task)>;
using WorkerSend = std::function<bool(std::string_view message)>;
using WorkerWork = std::function<void(const WorkerClaim&, const WorkerSend&)>;
using WorkerReceive = std::function<void(std::string_view message)>;
struct TWorkerEnd {
  int pid = 0;
  std::string how;
};

struct DirEntry {
  std::string name;
  uint32_t attributes = 0;
};

class SysServices {
 public:
  virtual ~SysServices() = default;

  // Attribute bits, or nothing when no entry exists under the path.
  virtual std::optional<uint32_t> FileAttributes(const std::string& path) = 0;
  // Clears read-only, hidden and system so the file can be replaced.
  virtual bool SetArchiveOnly(const std::string& path) = 0;
  virtual bool DeleteFile(const std::string& path) = 0;
  // One open, one read of the whole length, one close; binary. Only a
  // regular file is opened: a FIFO or a device (which could block the open
  // or the read for good) is refused as CannotOpen before any open.
  virtual ReadStatus ReadWholeFile(const std::string& path, std::string& bytes) = 0;
  // Why path cannot be read, in the system's words ("no such file", "it is a
  // folder", "it is a FIFO (named pipe), not a file", "Permission denied"):
  // for the report of a failed ReadWholeFile. Never blocks.
  virtual std::string ReadErrorCause(const std::string& path) = 0;
  // Creates path only when no entry (file, folder or link, which is not
  // followed) is there, atomically, and writes bytes: Exists when the name is
  // taken, Failed on any other failure (a full disk, a file-size limit), with
  // no partial file left and the reason in *error when given. The file is
  // guarded from its creation: removed if SIGINT, SIGTERM or SIGHUP (on
  // Windows the console's interrupt) ends the process before
  // ReleaseTemporary(path). FlushNow puts its data on the disk before the
  // call returns; FlushLater only starts that, and FlushFile must follow
  // before the file is renamed into place.
  virtual WriteStatus WriteNewFile(const std::string& path, std::string_view bytes, FlushMode flush,
                                   std::string* error) = 0;
  // Puts the data of a file written with FlushLater on the disk. synced: its
  // file system was synced whole since it was written (SyncFileSystems), so
  // that only the file's own failure is left to learn.
  virtual bool FlushFile(const std::string& path, std::string* error, bool synced) = 0;
  // The file WriteNewFile guarded is no longer removed on an interrupt (it
  // has been renamed into place, or removed).
  virtual void ReleaseTemporary(const std::string& path) = 0;
  // Renames from over to, replacing to when it exists: Busy when another
  // process holds one of them for the moment (a sharing violation on
  // Windows; never on POSIX), Failed otherwise, the reason in *error.
  virtual RenameStatus RenameFile(const std::string& from, const std::string& to, std::string* error) = 0;
  // Puts the names renamed into folder (empty: the current folder) on the
  // disk, so that they outlast a power cut.
  virtual bool SyncFolder(const std::string& folder) = 0;
  // Puts everything written on the file systems that hold these folders on
  // the disk at once, data and names, each file system once (Linux's
  // syncfs): false where the system has no such call, or when one failed.
  // Each file's own flush still tells that file's failure.
  virtual bool SyncFileSystems(const std::vector<std::string>& folders) = 0;
  // The calling thread waits (between retries of a rename).
  virtual void Pause(int milliseconds) = 0;
  // Whether this process may create files in folder.
  virtual bool FolderWritable(const std::string& folder) = 0;
  // Makes path read-only again (undoes SetArchiveOnly's write permission).
  virtual bool SetReadOnly(const std::string& path) = 0;
  // Seconds since the entry was last modified; nothing when it does not exist.
  virtual std::optional<double> SecondsSinceModified(const std::string& path) = 0;
  // Full path of the running executable; empty when it cannot be had.
  virtual std::string ExecutablePath() = 0;
  // The process's current folder, without trailing separator.
  virtual std::string CurrentFolder() = 0;
  // Root of the current drive ("C:\\" on Windows, "/" on POSIX).
  virtual std::string DriveRoot() = 0;
  // Entries of folder whose names match pattern ('*' and '?', ignoring
  // letter case), sorted by byte order of the name; "." and ".." excluded.
  // An entry that is neither a folder nor a regular file (a FIFO, a device,
  // a link to nothing) has kAttrVolume. When the folder cannot be read,
  // nothing is returned and the system's reason goes to *error when given
  // (left empty on success, so an empty folder is told from an unreadable one).
  virtual std::vector<DirEntry> FindFiles(const std::string& folder, std::string_view pattern,
                                          std::string* error = nullptr) = 0;
  // A string value from the registry, or empty (root: "HKEY_CLASSES_ROOT",
  // "HKEY_LOCAL_MACHINE"; an empty value name is the key's default value).
  virtual std::string RegistryString(std::string_view root, std::string_view key, std::string_view value) = 0;
  // Whether the key is there, with or without values (root as above).
  virtual bool RegistryKeyExists(std::string_view root, std::string_view key) = 0;
  // A path as this platform opens it: a Windows path from the registry
  // ("C:\\Program Files\\...") mapped to the local file system; others unchanged.
  virtual std::string LocalPath(const std::string& path) = 0;
  // The command that runs a Windows program (its path as the registry gives
  // it) on a local file: the program itself on Windows; elsewhere Wine,
  // given the file's Windows path.
  virtual std::vector<std::string> WindowsProgramCommand(const std::string& program, const std::string& file) = 0;

  // The process and its machine (the free functions below call these, so
  // that a test's services can fail or kill a worker, pretend a terminal or
  // set a variable):
  // RunWorkerProcesses' work; the platform forks, Windows makes none.
  virtual bool RunWorkers(int workers, size_t tasks, const WorkerWork& work, const WorkerReceive& receive,
                          std::vector<TWorkerEnd>* ends) = 0;
  // RunInThreads' work (the same on every platform).
  virtual void RunThreads(size_t tasks, int threads, const std::function<void(size_t task)>& task);
  virtual int Processors() = 0;
  virtual bool ErrorIsTerminal() = 0;
  // An environment variable's value in UTF-8; empty when unset.
  virtual std::string Environment(const char* name) = 0;
  // Whether the user's language of the interface is Russian (Windows; false elsewhere).
  virtual bool InterfaceIsRussian() = 0;
  // Everything on standard input, read in binary to its end (an input "-").
  virtual ReadStatus ReadStandardInput(std::string& bytes) = 0;
};

// The services in force: the platform's own unless a test installed others.
SysServices& Sys();
// The platform implementation, for fakes that forward to it.
SysServices& PlatformServices();

// Installs services for the lifetime of the object (tests).
class ScopedServices {
 public:
  explicit ScopedServices(SysServices& s);
  ~ScopedServices();
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  SysServices* previous_;
};

// '*' and '?' matching, ignoring ASCII letter case.
bool WildcardMatchNoCase(std::string_view name, std::string_view pattern);

// The user's data folder of the converter, with its trailing separator:
// $XDG_DATA_HOME/zmx2vestra/, else ~/.local/share/zmx2vestra/ (on Windows
// %APPDATA%\zmx2vestra\); empty when none can be named. Not created here.
std::string UserDataFolder();

// True when the path exists and is neither a folder nor a volume label.
bool FileExists(const std::string& path);

// The program's arguments after its name, in UTF-8: on Windows from the
// wide command line, since the ANSI argv turns a Cyrillic file name into
// question marks.
std::vector<std::string> ProgramArguments(int argc, char** argv);
// Makes the console show UTF-8 output (Windows; nothing elsewhere).
void UseUtf8Console();
// A write to a pipe no one reads any more, or beyond a file-size limit,
// fails as on a full disk (EPIPE, EFBIG) instead of ending the process
// (SIGPIPE, SIGXFSZ), so that a run tells it and writes every model it can.
// Signals the process was started ignoring or handling are left so.
void FailWritesInsteadOfSignals();

// Work shared among processes forked from this one, each with its own copy
// of everything loaded so far. Tasks 0..tasks-1 are taken in increasing
// order, each by the first worker free: claim(task) gives a worker its next
// one (false when none is left). send(message) hands bytes to this process,
// where receive gets each message whole, in the order its worker sent it.
// A worker ends when work returns; one whose parent ends is ended too.
// False when no worker could be made (Windows has no fork): the caller then
// does the work itself. ends: for each worker, its process id and how it
// ended: "" when it finished, else "killed by signal 9", "exited with 70".
bool RunWorkerProcesses(int workers, size_t tasks, const WorkerWork& work, const WorkerReceive& receive,
                        std::vector<TWorkerEnd>* ends);
// The number of processors this process may use.
int ProcessorCount();
// Runs task(0) to task(tasks - 1), each once, on up to threads threads at
// once (this one among them), and returns when all are done. An exception a
// task throws is thrown here once every task has ended (the first one's).
// The tasks must share nothing they change.
void RunInThreads(size_t tasks, int threads, const std::function<void(size_t task)>& task);

// Holds folder (with its trailing separator, spelled as the paths of its
// entries will be) for a run: until UnpinFolders, every operation on an
// entry of it goes to the folder it named now, so that a folder renamed
// away and replaced by a link meanwhile is never written through (POSIX:
// the operations are made relative to the folder's descriptor; Windows: the
// folder is held open, so that it cannot be renamed or removed). False when
// it cannot be opened; its entries are then reached by their paths.
bool PinFolder(const std::string& folder);
void UnpinFolders();

// The identity of an existing file or folder on its volume ("device:inode";
// the volume's serial number and the file index on Windows), the same
// however it is spelled and kept by a rename; empty when there is no such
// entry or it cannot be had.
std::string FileIdentity(const std::string& folder);

// The process's id (for names of temporary files).
int CurrentProcessId();
// Whether a process of this id runs on this machine (it may be another one
// that took the id since: a temporary it names is then kept, never lost).
bool ProcessRuns(int pid);
// Whether standard error is a terminal (for progress lines).
bool StderrIsTerminal();
// An environment variable's value, in UTF-8; empty when unset.
std::string EnvironmentValue(const char* name);
// Whether the user's messages are Russian: the first of LC_ALL, LC_MESSAGES
// and LANG that is set names the language ru ("ru_RU.UTF-8", "ru"); with
// none set, on Windows, the user's language of the interface is Russian.
bool UserLocaleIsRussian();
// The user's language of the interface is Russian (Windows; false elsewhere).
bool PlatformLanguageIsRussian();
// Whether the processor runs AVX instructions, for code that chooses its
// path as the program runs (false on Windows, where GCC may spill AVX
// registers to a stack not aligned for them).
bool ProcessorHasAvx();

}  // namespace zmx
