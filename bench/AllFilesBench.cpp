// The window's all-files run without its widgets: the catalogs of a folder
// loaded, every lens file of a folder converted into another, as "все" does.
// Run by bench/allfiles.sh beside zmxconv convert -j 1 on the same folder.
//   allfiles_bench CATALOGS COEFFICIENTS LENSES OUT
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/window/WindowState.h"
#include "base/SysServices.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: allfiles_bench CATALOGS COEFFICIENTS LENSES OUT\n");
    return 2;
  }
  const std::string catalogs = std::string(argv[1]) + "/", lenses = std::string(argv[3]) + "/";
  zmx::TWindowState st;
  st.Pump = [](bool) {};
  st.FStartDir = lenses;
  st.LoadCatalogs(catalogs, argv[2]);
  const auto t0 = std::chrono::steady_clock::now();
  if (!st.AllFilesBegin(lenses)) return 1;
  const std::vector<std::string>& items = st.AllFilesItems();
  st.AllFilesRun(std::string(argv[4]) + "/model.LNZ");
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%zu files, %d models in %.1f ms\n", items.size(), st.Total(), ms);
  return 0;
}
