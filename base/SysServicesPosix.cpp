// POSIX equivalents of the Windows services. Windows-style paths ("C:\\x")
// are mapped through the drive links of a Wine prefix, so that paths taken
// from the registry and from lens files work here too.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <ctime>
#include <new>

#include "base/CText.h"
#include "base/SysServices.h"
#include "base/WineRegistry.h"

namespace zmx {

namespace {

std::string NativePath(const std::string& path) { return WinePathToNative(path); }

uint32_t AttributesOf(const struct stat& st, const std::string& native) {
  if (S_ISDIR(st.st_mode)) return kAttrFolder;
  // A FIFO, a device or a socket: no file, and no folder to list either.
  if (!S_ISREG(st.st_mode)) return kAttrVolume;
  uint32_t a = kAttrArchive;
  // Read-only: no owner write bit (root may still write it), or not writable.
  if (!(st.st_mode & S_IWUSR) || access(native.c_str(), W_OK) != 0) a |= kAttrReadOnly;
  size_t slash = native.find_last_of('/');
  std::string_view name = slash == std::string::npos ? std::string_view(native)
                                                     : std::string_view(native).substr(slash + 1);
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

// The temporary file to remove if a signal ends the process; a fixed buffer,
// since a handler may use nothing else.
char gGuarded[4096];

extern "C" void RemoveGuardedAndDie(int sig) {
  if (gGuarded[0]) unlink(gGuarded);
  signal(sig, SIG_DFL);
  raise(sig);
}

class PosixServices final : public SysServices {
 public:
  std::optional<uint32_t> FileAttributes(const std::string& path) override {
    std::string native = NativePath(path);
    struct stat st;
    if (native.empty() || stat(native.c_str(), &st) != 0) return std::nullopt;
    return AttributesOf(st, native);
  }

  bool SetArchiveOnly(const std::string& path) override {
    std::string native = NativePath(path);
    struct stat st;
    if (stat(native.c_str(), &st) != 0) return false;
    return chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
  }

  bool DeleteFile(const std::string& path) override {
    std::string native = NativePath(path);
    struct stat st;
    if (lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return unlink(native.c_str()) == 0;
  }

  ReadStatus ReadWholeFile(const std::string& path, std::string& bytes) override {
    bytes.clear();
    std::string native = NativePath(path);
    // A FIFO blocks a plain open until a writer comes, and a device may never
    // end: only a regular file is opened, and without blocking, in case one
    // was put in its place since; the open file is checked again.
    struct stat st;
    if (native.empty() || stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadStatus::CannotOpen;
    int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

  WriteStatus WriteNewFile(const std::string& path, std::string_view bytes, std::string* error) override {
    std::string native = NativePath(path);
    int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) return WriteStatus::Exists;
      if (error) *error = std::strerror(errno);
      return WriteStatus::Failed;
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
    if (!failure && fdatasync(fd) != 0 && errno != EINVAL) failure = errno;
    if (close(fd) != 0 && !failure) failure = errno;
    if (!failure) return WriteStatus::Ok;
    unlink(native.c_str());
    if (error) *error = std::strerror(failure);
    return WriteStatus::Failed;
  }

  bool FolderWritable(const std::string& folder) override {
    return access(NativePath(folder.empty() ? "." : folder).c_str(), W_OK | X_OK) == 0;
  }

  bool SetReadOnly(const std::string& path) override {
    std::string native = NativePath(path);
    struct stat st;
    if (stat(native.c_str(), &st) != 0) return false;
    return chmod(native.c_str(), (st.st_mode & 07777) & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  }

  std::optional<double> SecondsSinceModified(const std::string& path) override {
    struct stat st;
    if (lstat(NativePath(path).c_str(), &st) != 0) return std::nullopt;
    return std::difftime(std::time(nullptr), st.st_mtime);
  }

  void GuardTemporary(const std::string& path) override {
    static bool installed = false;
    if (!installed) {
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        struct sigaction sa {};
        sa.sa_handler = RemoveGuardedAndDie;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
      }
      installed = true;
    }
    std::string native = path.empty() ? std::string() : NativePath(path);
    if (native.size() >= sizeof gGuarded) native.clear();
    gGuarded[0] = '\0';  // never a half-copied name while the copy runs
    std::memcpy(gGuarded + 1, native.c_str() + (native.empty() ? 0 : 1), native.empty() ? 0 : native.size());
    if (!native.empty()) gGuarded[native.size()] = '\0';
    gGuarded[0] = native.empty() ? '\0' : native[0];
  }

  bool RenameFile(const std::string& from, const std::string& to) override {
    return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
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
    std::string native = NativePath(folder.empty() ? std::string(".") : folder);
    DIR* d = native.empty() ? nullptr : opendir(native.c_str());
    if (!d) {
      if (error) *error = native.empty() ? std::strerror(ENOENT) : std::strerror(errno);
      return out;
    }
    if (native.back() != '/') native += '/';
    errno = 0;
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == ".." || !WildcardMatchNoCase(name, pattern)) {
        errno = 0;
        continue;
      }
      struct stat st;
      std::string full = native + name;
      uint32_t attr;
      if (stat(full.c_str(), &st) == 0) attr = AttributesOf(st, full);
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
};

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void UseUtf8Console() {}

int CurrentProcessId() { return int(getpid()); }

bool StderrIsTerminal() { return isatty(2) != 0; }

std::string EnvironmentValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

SysServices& PlatformServices() {
  static PosixServices services;
  return services;
}

}  // namespace zmx
