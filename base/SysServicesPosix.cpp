// POSIX equivalents of the Windows services. Windows-style paths ("C:\\x")
// are mapped through the drive links of a Wine prefix, so that paths taken
// from the registry and from lens files work here too.
#include <dirent.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "base/WineRegistry.h"

namespace zmx {

namespace {

std::string NativePath(const std::string& path) { return WinePathToNative(path); }

// The folders pinned for a run (PinFolder): each as it was spelled, and the
// descriptor of the folder it named then.
std::mutex gPinsLock;
std::vector<std::pair<std::string, int>> gPins;

int PinnedFolder(std::string_view folder) {
  if (folder.empty()) return -1;
  std::lock_guard<std::mutex> hold(gPinsLock);
  for (const auto& [name, fd] : gPins)
    if (name == folder) return fd;
  return -1;
}

// Where an entry is: in a pinned folder, that folder's descriptor and the
// entry's name; elsewhere the current folder's and the native path. The
// *at calls then never follow what the folder's name means now.
struct Place {
  int dir = AT_FDCWD;
  std::string name;
};
Place PlaceOf(const std::string& path) {
  const std::string_view folder = FolderOf(path);
  const int fd = folder.size() < path.size() ? PinnedFolder(folder) : -1;
  if (fd >= 0) return {fd, path.substr(folder.size())};
  return {AT_FDCWD, NativePath(path)};
}
// A folder itself: its pinned descriptor, else -1 and the native path in *native.
int PinnedOrNative(const std::string& folder, std::string* native) {
  const int fd = PinnedFolder(folder);
  if (fd < 0) *native = NativePath(folder.empty() ? std::string(".") : folder);
  return fd;
}

uint32_t AttributesOf(const struct stat& st, int dir, const std::string& entry) {
  if (S_ISDIR(st.st_mode)) return kAttrFolder;
  // A FIFO, a device or a socket: no file, and no folder to list either.
  if (!S_ISREG(st.st_mode)) return kAttrVolume;
  uint32_t a = kAttrArchive;
  // Read-only: no owner write bit (root may still write it), or not writable.
  if (!(st.st_mode & S_IWUSR) || faccessat(dir, entry.c_str(), W_OK, 0) != 0) a |= kAttrReadOnly;
  size_t slash = entry.find_last_of('/');
  std::string_view name = slash == std::string::npos ? std::string_view(entry)
                                                     : std::string_view(entry).substr(slash + 1);
  if (!name.empty() && name[0] == '.') a |= kAttrHidden;
  return a;
}

// HKEY_CLASSES_ROOT merges the user's classes over the machine's, as Windows does.
struct RegFiles {
  std::string first, second, subkey;
};
std::optional<RegFiles> FilesOf(std::string_view root) {
  std::string prefix = WinePrefix();
  if (prefix.empty()) return std::nullopt;
  if (EqualsNoCase(root, "HKEY_CLASSES_ROOT")) return RegFiles{prefix + "/user.reg", prefix + "/system.reg", "Software\\Classes\\"};
  if (EqualsNoCase(root, "HKEY_LOCAL_MACHINE")) return RegFiles{prefix + "/system.reg", "", ""};
  if (EqualsNoCase(root, "HKEY_CURRENT_USER")) return RegFiles{prefix + "/user.reg", "", ""};
  return std::nullopt;
}

TRegLookup LookUpRegFile(const std::string& file, const std::string& key, std::string_view value) {
  std::string text;
  if (file.empty() || PlatformServices().ReadWholeFile(file, text) != ReadStatus::Ok) return {};
  return LookUpRegText(text, key, value);
}

TRegLookup LookUpRegistry(std::string_view root, std::string_view key, std::string_view value) {
  std::optional<RegFiles> f = FilesOf(root);
  if (!f) return {};
  std::string k = f->subkey + std::string(key);
  TRegLookup r = LookUpRegFile(f->first, k, value);
  if (r.value) return r;
  TRegLookup m = LookUpRegFile(f->second, k, value);
  m.keyFound = m.keyFound || r.keyFound;
  return m;
}

// The files to remove if a signal ends the process, in fixed buffers, since
// a handler may use nothing else: a slot is taken (1) while a name is copied
// into it, and guards (2) once the copy is whole.
struct GuardSlot {
  std::atomic<int> state{0};
  int dir = AT_FDCWD;
  char path[4096];
};
GuardSlot gGuarded[kGuardedFilesMax];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

extern "C" void RemoveGuardedAndDie(int sig) {
  for (GuardSlot& g : gGuarded)
    if (g.state.load() == 2) unlinkat(g.dir, g.path, 0);
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallGuard() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  // Under a file-size limit the write that passes it then fails with EFBIG,
  // for that file alone, instead of the signal ending the whole run.
  struct sigaction old {};
  if (sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGXFSZ, SIG_IGN);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the process ignores (nohup, a background job) or handles
    // itself keeps its disposition.
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = RemoveGuardedAndDie;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

// A slot guarding the entry, or -1 when every slot is taken or the name too long.
int Guard(const Place& p) {
  if (p.name.size() >= sizeof gGuarded[0].path) return -1;
  for (int i = 0; i < kGuardedFilesMax; ++i) {
    int free = 0;
    if (!gGuarded[i].state.compare_exchange_strong(free, 1)) continue;
    gGuarded[i].dir = p.dir;
    std::memcpy(gGuarded[i].path, p.name.c_str(), p.name.size() + 1);
    gGuarded[i].state.store(2);
    return i;
  }
  return -1;
}

void Unguard(const Place& p) {
  for (GuardSlot& g : gGuarded)
    if (g.state.load() == 2 && g.dir == p.dir && p.name == g.path) {
      g.state.store(0);
      return;
    }
}

class PosixServices final : public SysServices {
 public:
  std::optional<uint32_t> FileAttributes(const std::string& path) override {
    const Place p = PlaceOf(path);
    struct stat st;
    if (p.name.empty() || fstatat(p.dir, p.name.c_str(), &st, 0) != 0) return std::nullopt;
    return AttributesOf(st, p.dir, p.name);
  }

  bool SetArchiveOnly(const std::string& path) override {
    const Place p = PlaceOf(path);
    struct stat st;
    if (fstatat(p.dir, p.name.c_str(), &st, 0) != 0) return false;
    return fchmodat(p.dir, p.name.c_str(), (st.st_mode & 07777) | S_IWUSR, 0) == 0;
  }

  bool DeleteFile(const std::string& path) override {
    const Place p = PlaceOf(path);
    struct stat st;
    if (fstatat(p.dir, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return false;
    return unlinkat(p.dir, p.name.c_str(), 0) == 0;
  }

  ReadStatus ReadWholeFile(const std::string& path, std::string& bytes) override {
    bytes.clear();
    const Place p = PlaceOf(path);
    // A FIFO blocks a plain open until a writer comes, and a device may never
    // end: only a regular file is opened, and without blocking, in case one
    // was put in its place since; the open file is checked again.
    struct stat st;
    if (p.name.empty() || fstatat(p.dir, p.name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
      return ReadStatus::CannotOpen;
    int fd = openat(p.dir, p.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ReadStatus::CannotOpen;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return ReadStatus::CannotOpen;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (st.st_size < 1) {
      close(fd);
      return ReadStatus::Empty;
    }
    try {
      bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
      close(fd);
      return ReadStatus::NoMemory;
    }
    size_t got = 0;
    while (got < bytes.size()) {
      ssize_t r = read(fd, &bytes[got], bytes.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += size_t(r);
    }
    close(fd);
    if (got < bytes.size()) {
      bytes.clear();
      return ReadStatus::ShortRead;
    }
    return ReadStatus::Ok;
  }

  std::string ReadErrorCause(const std::string& path) override {
    const std::string native = NativePath(path);
    struct stat st;
    if (native.empty() || stat(native.c_str(), &st) != 0)
      return native.empty() || errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO (named pipe), not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a file";
    if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return "it could not be read";
  }

  WriteStatus WriteNewFile(const std::string& path, std::string_view bytes, FlushMode flush,
                           std::string* error) override {
    InstallGuard();
    const Place place = PlaceOf(path);
    auto fail = [&](const char* reason) {
      if (error) *error = reason;
      return WriteStatus::Failed;
    };
    // Guarded before it exists, so that no interrupt falls between its
    // creation and its guard. The names are this process's own: one that is
    // taken belongs to a dead run of the same id, whose leftover an
    // interrupt at this moment may remove.
    if (Guard(place) < 0) return fail("too many files being written at once");
    int fd = openat(place.dir, place.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int e = errno;
      Unguard(place);
      return e == EEXIST ? WriteStatus::Exists : fail(std::strerror(e));
    }
    size_t done = 0;
    int failure = 0;
    while (done < bytes.size()) {
      ssize_t r = write(fd, bytes.data() + done, bytes.size() - done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        failure = r < 0 ? errno : ENOSPC;
        break;
      }
      done += size_t(r);
    }
    // Flushed before the caller renames it into place, so that a full disk
    // shows here and a crash cannot leave an empty model behind.
    if (!failure && flush == FlushMode::Now && fdatasync(fd) != 0 && errno != EINVAL) failure = errno;
#ifdef __linux__
    // Later: the writeback starts now, so that the flush of a whole group
    // waits for the disk once rather than once a file.
    if (!failure && flush == FlushMode::Later) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    if (close(fd) != 0 && !failure) failure = errno;
    if (!failure) return WriteStatus::Ok;
    unlinkat(place.dir, place.name.c_str(), 0);
    Unguard(place);
    return fail(std::strerror(failure));
  }

  bool FlushFile(const std::string& path, std::string* error, bool synced) override {
    const Place p = PlaceOf(path);
    int fd = openat(p.dir, p.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int failure = fd < 0 ? errno : 0;
    if (fd >= 0) {
#ifdef __linux__
      // After a syncfs the data is on the disk, or its writeback failed:
      // waiting for the file's writeback tells which, without flushing the
      // disk's cache once more (as every fdatasync does).
      constexpr unsigned kWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
      if (synced) {
        if (sync_file_range(fd, 0, 0, kWait) != 0 && errno != EINVAL) failure = errno;
      } else
#endif
      if (fdatasync(fd) != 0 && errno != EINVAL) failure = errno;
      close(fd);
    }
    if (failure && error) *error = std::strerror(failure);
    return failure == 0;
  }

  void ReleaseTemporary(const std::string& path) override { Unguard(PlaceOf(path)); }

  bool SyncFolder(const std::string& folder) override {
    std::string native;
    const int pinned = PinnedOrNative(folder, &native);
    int fd = pinned >= 0 ? pinned : open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a folder (EINVAL): nothing more to do there.
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    if (pinned < 0) close(fd);
    return ok;
  }

  bool SyncFileSystems(const std::vector<std::string>& folders) override {
#ifdef __linux__
    std::vector<dev_t> done;
    bool ok = !folders.empty();
    for (const std::string& folder : folders) {
      std::string native;
      const int pinned = PinnedOrNative(folder, &native);
      struct stat st;
      if (pinned >= 0 ? fstat(pinned, &st) != 0 : stat(native.c_str(), &st) != 0) return false;
      if (std::find(done.begin(), done.end(), st.st_dev) != done.end()) continue;
      done.push_back(st.st_dev);
      int fd = pinned >= 0 ? pinned : open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return false;
      ok = syncfs(fd) == 0 && ok;
      if (pinned < 0) close(fd);
    }
    return ok;
#else
    (void)folders;
    return false;
#endif
  }

  void Pause(int ms) override {
    struct timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }

  bool FolderWritable(const std::string& folder) override {
    std::string native;
    const int pinned = PinnedOrNative(folder, &native);
    return faccessat(pinned >= 0 ? pinned : AT_FDCWD, pinned >= 0 ? "." : native.c_str(), W_OK | X_OK, 0) == 0;
  }

  bool SetReadOnly(const std::string& path) override {
    const Place p = PlaceOf(path);
    struct stat st;
    if (fstatat(p.dir, p.name.c_str(), &st, 0) != 0) return false;
    return fchmodat(p.dir, p.name.c_str(), (st.st_mode & 07777) & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH), 0) == 0;
  }

  std::optional<double> SecondsSinceModified(const std::string& path) override {
    const Place p = PlaceOf(path);
    struct stat st;
    if (fstatat(p.dir, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return std::difftime(std::time(nullptr), st.st_mtime);
  }

  RenameStatus RenameFile(const std::string& from, const std::string& to, std::string* error) override {
    const Place a = PlaceOf(from), b = PlaceOf(to);
    if (renameat(a.dir, a.name.c_str(), b.dir, b.name.c_str()) == 0) return RenameStatus::Ok;
    if (error) *error = std::strerror(errno);
    return RenameStatus::Failed;
  }

  std::string ExecutablePath() override {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", &buf[0], buf.size());
    if (n <= 0 || size_t(n) >= buf.size()) return {};
    buf.resize(size_t(n));
    return buf;
  }

  std::string CurrentFolder() override {
    std::string buf(4096, '\0');
    if (!getcwd(&buf[0], buf.size())) return {};
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
  }

  std::string DriveRoot() override { return "/"; }

  std::vector<DirEntry> FindFiles(const std::string& folder, std::string_view pattern, std::string* error) override {
    std::vector<DirEntry> out;
    if (error) error->clear();
    std::string native;
    const int pinned = PinnedOrNative(folder, &native);
    DIR* d = nullptr;
    if (pinned >= 0) {
      const int fd = openat(pinned, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      d = fd >= 0 ? fdopendir(fd) : nullptr;
      if (fd >= 0 && !d) close(fd);
    } else if (!native.empty()) {
      d = opendir(native.c_str());
    }
    if (!d) {
      if (error) *error = pinned < 0 && native.empty() ? std::strerror(ENOENT) : std::strerror(errno);
      return out;
    }
    errno = 0;
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == ".." || !WildcardMatchNoCase(name, pattern)) {
        errno = 0;
        continue;
      }
      struct stat st;
      uint32_t attr;
      if (fstatat(dirfd(d), name.c_str(), &st, 0) == 0) attr = AttributesOf(st, dirfd(d), name);
      // Not to be examined (a folder that may be listed but not entered, a
      // link to nothing): what the listing says, so that it is tried and told.
      else attr = e->d_type == DT_DIR ? kAttrFolder : e->d_type == DT_REG ? kAttrArchive : kAttrVolume;
      out.push_back({name, attr});
      errno = 0;
    }
    if (errno != 0 && error) *error = std::strerror(errno);
    closedir(d);
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
  }

  std::string RegistryString(std::string_view root, std::string_view key, std::string_view value) override {
    return LookUpRegistry(root, key, value).value.value_or(std::string());
  }

  bool RegistryKeyExists(std::string_view root, std::string_view key) override {
    return LookUpRegistry(root, key, "").keyFound;
  }

  std::string LocalPath(const std::string& path) override { return NativePath(path); }

  std::vector<std::string> WindowsProgramCommand(const std::string& program, const std::string& file) override {
    return {"wine", program, NativeToWinePath(file)};
  }

  bool RunWorkers(int workers, size_t tasks, const WorkerWork& work, const WorkerReceive& receive,
                  std::vector<TWorkerEnd>* ends) override;
  int Processors() override;
  bool ErrorIsTerminal() override { return isatty(2) != 0; }
  std::string Environment(const char* name) override {
    const char* v = std::getenv(name);
    return v ? v : "";
  }
  bool InterfaceIsRussian() override { return false; }
  ReadStatus ReadStandardInput(std::string& bytes) override {
    bytes.clear();
    char chunk[1 << 16];
    for (;;) {
      const ssize_t r = read(0, chunk, sizeof chunk);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return ReadStatus::CannotOpen;
      if (r == 0) break;
      bytes.append(chunk, size_t(r));
    }
    return bytes.empty() ? ReadStatus::Empty : ReadStatus::Ok;
  }
};

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void UseUtf8Console() {}

void FailWritesInsteadOfSignals() {
  for (int sig : {SIGPIPE, SIGXFSZ}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(sig, SIG_IGN);
  }
}

namespace {

bool ForkWorkers(int workers, size_t tasks, const WorkerWork& work, const WorkerReceive& receive,
                 std::vector<TWorkerEnd>* ends) {
  if (workers < 1) return false;
  // The next task, in memory the workers share.
  void* shared = mmap(nullptr, sizeof(std::atomic<size_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return false;
  auto* next = new (shared) std::atomic<size_t>(0);
  struct Child {
    pid_t pid;
    int fd;
    std::string buffer;
  };
  std::vector<Child> children;
  const pid_t parent = getpid();
  std::fflush(nullptr);  // nothing buffered is written twice
#ifdef __GLIBC__
  // Memory freed but kept by the allocator (the catalog threads' buffers)
  // goes back first: a fork copies the page tables of all this process holds.
  malloc_trim(0);
#endif
  for (int k = 0; k < workers; ++k) {
    int fds[2];
    if (pipe(fds) != 0) break;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      break;
    }
    if (pid == 0) {
      close(fds[0]);
      for (const Child& c : children) close(c.fd);
#ifdef __linux__
      // A worker whose parent is gone ends, its guarded temporaries removed.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
#endif
      signal(SIGPIPE, SIG_IGN);
      bool parentGone = false;
      auto writeAll = [&](const char* p, size_t n) {
        while (n > 0) {
          ssize_t w = write(fds[1], p, n);
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) return false;
          p += w;
          n -= size_t(w);
        }
        return true;
      };
      WorkerSend send = [&](std::string_view m) {
        const uint64_t n = m.size();
        char head[sizeof n];
        std::memcpy(head, &n, sizeof n);
        parentGone = parentGone || !writeAll(head, sizeof head) || !writeAll(m.data(), m.size());
        return !parentGone;
      };
      WorkerClaim claim = [&](size_t& task) {
        if (parentGone) return false;
        task = next->fetch_add(1);
        return task < tasks;
      };
      try {
        work(claim, send);
      } catch (...) {
        _exit(70);
      }
      close(fds[1]);
      _exit(0);  // no destructor or exit handler of the parent's runs twice
    }
    close(fds[1]);
    children.push_back({pid, fds[0], {}});
  }
  if (children.empty()) {
    munmap(shared, sizeof(std::atomic<size_t>));
    return false;
  }
  size_t open = children.size();
  std::vector<pollfd> polls(children.size());
  std::vector<char> chunk(1 << 16);
  while (open > 0) {
    for (size_t k = 0; k < children.size(); ++k) polls[k] = {children[k].fd, POLLIN, 0};
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t k = 0; k < children.size(); ++k) {
      Child& c = children[k];
      if (c.fd < 0 || !(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t r = read(c.fd, chunk.data(), chunk.size());
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        close(c.fd);
        c.fd = -1;
        --open;
        continue;
      }
      c.buffer.append(chunk.data(), size_t(r));
      size_t at = 0;
      uint64_t n;
      while (c.buffer.size() - at >= sizeof n) {
        std::memcpy(&n, c.buffer.data() + at, sizeof n);
        if (c.buffer.size() - at - sizeof n < n) break;
        receive(std::string_view(c.buffer).substr(at + sizeof n, size_t(n)));
        at += sizeof n + size_t(n);
      }
      c.buffer.erase(0, at);
    }
  }
  for (Child& c : children) {
    if (c.fd >= 0) close(c.fd);
    int status = 0;
    while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string end;
    if (WIFSIGNALED(status)) end = "killed by signal " + std::to_string(WTERMSIG(status));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) end = "exited with " + std::to_string(WEXITSTATUS(status));
    if (ends) ends->push_back({int(c.pid), end});
  }
  munmap(shared, sizeof(std::atomic<size_t>));
  return true;
}

}  // namespace

int PosixProcessors() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? int(n) : 1;
}

int CurrentProcessId() { return int(getpid()); }

bool PinFolder(const std::string& folder) {
  if (PinnedFolder(folder) >= 0) return true;
  const int fd = open(NativePath(folder.empty() ? std::string(".") : folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  std::lock_guard<std::mutex> hold(gPinsLock);
  gPins.emplace_back(folder, fd);
  return true;
}

void UnpinFolders() {
  std::lock_guard<std::mutex> hold(gPinsLock);
  for (const auto& pin : gPins) close(pin.second);
  gPins.clear();
}

bool ProcessRuns(int pid) { return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM); }

std::string FileIdentity(const std::string& path) {
  struct stat st;
  std::string native;
  const int pinned = PinnedOrNative(path, &native);
  const Place p = pinned >= 0 ? Place{pinned, "."} : PlaceOf(path);
  if (fstatat(p.dir, p.name.c_str(), &st, 0) != 0) return "";
  return std::to_string(uint64_t(st.st_dev)) + ":" + std::to_string(uint64_t(st.st_ino));
}







bool PosixServices::RunWorkers(int workers, size_t tasks, const WorkerWork& work, const WorkerReceive& receive,
                               std::vector<TWorkerEnd>* ends) {
  return ForkWorkers(workers, tasks, work, receive, ends);
}
int PosixServices::Processors() { return PosixProcessors(); }

SysServices& PlatformServices() {
  static PosixServices services;
  return services;
}

}  // namespace zmx
