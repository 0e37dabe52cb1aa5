/*
 * Routes the free functions to the services in force and adds logic that needs no platform code of
 * its own: sharing tasks among threads, wildcard matching, the choice of language and the data
 * folder. Most calls go through Sys(), so an installed replacement changes their answers too.
 */
#include "base/SysServices.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/CText.h"

namespace zmx {

namespace {
// Not owned: the installed object must outlive its ScopedServices. The pointer has no lock, so
// install before threads start using Sys().
SysServices* g_installed = nullptr;
}

SysServices& Sys() { return g_installed ? *g_installed : PlatformServices(); }

void SysServices::RunThreads(size_t tasks, int threads, const std::function<void(size_t task)>& task) {
  std::atomic<size_t> next{0};
  std::exception_ptr first;
  std::mutex lock;
  auto work = [&] {
    // fetch_add hands each index to exactly one thread. After a throw the loop goes on, so the
    // other tasks still run.
    for (size_t k; (k = next.fetch_add(1)) < tasks;) {
      try {
        task(k);
      } catch (...) {
        std::lock_guard<std::mutex> hold(lock);
        if (!first) first = std::current_exception();
      }
    }
  };
  std::vector<std::thread> others;
  // This thread works too, so 8 tasks on 3 threads start 2 more. With no tasks both sides are 0
  // and the unsigned difference cannot wrap.
  const size_t more = std::min(tasks, size_t(std::max(threads, 1))) - (tasks > 0);
  try {
    for (size_t k = 0; k < more; ++k) others.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: those made and this one do it all.
  }
  work();
  // Every thread must be joined before the rethrow, since they use this function's locals by
  // reference.
  for (std::thread& t : others) t.join();
  if (first) std::rethrow_exception(first);
}

void RunInThreads(size_t tasks, int threads, const std::function<void(size_t task)>& task) {
  Sys().RunThreads(tasks, threads, task);
}

bool RunWorkerProcesses(int workers, size_t tasks, const WorkerWork& work, const WorkerReceive& receive,
                        std::vector<TWorkerEnd>* ends) {
  return Sys().RunWorkers(workers, tasks, work, receive, ends);
}

int ProcessorCount() { return Sys().Processors(); }
bool StderrIsTerminal() { return Sys().ErrorIsTerminal(); }
std::string EnvironmentValue(const char* name) { return Sys().Environment(name); }
bool PlatformLanguageIsRussian() { return Sys().InterfaceIsRussian(); }

bool ProcessorHasAvx() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(_WIN32)
  static const bool avx = __builtin_cpu_supports("avx");
  return avx;
#else
  return false;
#endif
}

ScopedServices::ScopedServices(SysServices& s) : previous_(g_installed) { g_installed = &s; }
// Restores the previous services, so nested scopes must end in reverse order.
ScopedServices::~ScopedServices() { g_installed = previous_; }

bool WildcardMatchNoCase(std::string_view name, std::string_view pattern) {
  // Iterative matcher with one backtrack point for the last '*'.
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // Lets the last '*' take one more character and tries again. For "abcbd" against "a*bd", the
      // 'b' at 1 fails at 'c', and the one at 3 then matches to the end.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool UserLocaleIsRussian() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // The first variable that is set decides alone: LC_ALL=C gives false even when LANG is
    // "ru_RU.UTF-8".
    const std::string v = EnvironmentValue(name);
    if (v.empty()) continue;
    // "ru" alone, or followed by a territory, code set or modifier.
    return (StartsWithNoCase(v, "ru") && (v.size() == 2 || IsOneOf(v[2], "_.@-"))) || StartsWithNoCase(v, "Russian");
  }
  return PlatformLanguageIsRussian();
}

bool FileExists(const std::string& path) {
  auto a = Sys().FileAttributes(path);
  return a && !(*a & kAttrNotFile);
}

std::string UserDataFolder() {
  auto env = [](const char* name) { return EnvironmentValue(name); };
#ifdef _WIN32
  std::string base = env("APPDATA");
  return base.empty() ? "" : base + "\\zmx2vestra\\";
#else
  std::string base = env("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME counts as unset, so the folder does not depend on the current one.
  if (base.empty() || base[0] != '/') {
    std::string home = env("HOME");
    if (home.empty()) return "";
    base = home + "/.local/share";
  }
  return base + "/zmx2vestra/";
#endif
}

}  // namespace zmx
