/*
 * Traces the designs of each lens file given and reports them to the output stream as text or as
 * one JSON object per design; a file that cannot be read is reported there in JSON mode, otherwise
 * on the error stream. Reading a file leaves its accepted designs in the global list ZmxSystems
 * and its refused ones in dropped, and the inner loop merges the two by design number. Both, and
 * watch.missing, are reset before each file, so that nothing carries over.
 */
#include "app/cli/CliCommon.h"

#include "app/cli/TraceReport.h"
#include "base/PathUtil.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/archives/LensInput.h"
#include "zmxwrk/lens/Trace.h"

namespace zmx::cli {

int CmdTrace(const TraceOptions& o, std::ostream& out, std::ostream& err) {
  std::string dir;
  if (!StartUp(o.cat, dir, err, false)) return kExitUsage;
  CatalogWatch watch;
  const CatalogResolver catalogs = watch.Resolver(dir);
  bool any = false;
  std::vector<TDropReason> dropped;
  for (const std::string& file : o.files) {
    ReleaseSystems();
    dropped.clear();
    watch.missing.clear();
    const TResult read = ReadLensInput(file, catalogs, &dropped);
    const std::string name(FileNameOf(file));
    // A failed read that names refused designs goes on to the merge, where each gets its own
    // reason.
    if (read.status < 0 && dropped.empty()) {
      if (o.json) {
        Json j = JsonHead(file);
        j.Set("result", JsonResultCode(read)).Set("resultText", ResultMeaning(read));
        out << j.Dump() << "\n";
      } else {
        err << "zmxconv: " << Printable(name) << ": " << ResultText(read, file) << "\n";
      }
      continue;
    }
    // The designs in their places in the file, traced or dropped.
    std::vector<const TZmxSystem*> kept;
    // These pointers are borrowed from the list and hold only until ReleaseSystems runs for the
    // next file.
    for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) kept.push_back(s);
    size_t ks = 0, kd = 0;
    while (ks < kept.size() || kd < dropped.size()) {
      // Both lists must ascend by design number. With 1 and 3 kept and 2 dropped, 1 < 2 takes the
      // kept one, 3 < 2 fails and takes the dropped one, then 3 follows as dropped is used up.
      const bool takeSystem = kd >= dropped.size() || (ks < kept.size() && kept[ks]->FDesign < dropped[kd].design);
      if (takeSystem) {
        const TZmxSystem& s = *kept[ks++];
        const TTraceReport r = TraceDesign(s);
        // One traced design in any of the files is enough for kExitOk.
        any = any || r.untraced.english.empty();
        if (o.json) {
          Json j = JsonHead(file);
          j.Set("design", s.FDesign).Set("name", Cp1251ToUtf8(s.FName));
          Json t = TraceJson(r);
          j.Set("trace", t);
          out << j.Dump() << "\n";
        } else {
          out << Printable(name) << ": " << DesignText(s.FDesign, s.FName) << "\n" << TraceText(r);
        }
      } else {
        const TDropReason& d = dropped[kd++];
        if (o.json) {
          Json j = JsonHead(file);
          j.Set("design", d.design).Set("name", Cp1251ToUtf8(d.name));
          j.Set("trace", {{"traced", false}, {"why", Cp1251ToUtf8(d.text) + " (line " + std::to_string(d.line) + ")"}});
          out << j.Dump() << "\n";
        } else {
          out << Printable(name) << ": " << DesignText(d.design, d.name) << "\n"
              << Say("  not traced: not read: ", "  не трассируется: не прочитана: ") << ReasonText(d) << "\n";
        }
      }
    }
    TellMissingCatalogsAndGlasses(Printable(name), dir, watch.missing, dropped, err);
  }
  return any ? kExitOk : kExitNothing;
}

}  // namespace zmx::cli
