/*
 * Draws one system of a lens file, as a PNG picture or, with JSON asked for, as one line for each
 * record of the drawing list. The size, the system number and the picture's name are checked
 * first, before the slower loading of catalogs and lens file. The catalogs come before the lens
 * file, whose reading looks them up in the same folder and leaves its systems in the global list
 * ZmxSystems. The chosen system becomes a drawing list that both outputs share. Messages go to
 * err; out gets the records or the written picture's name.
 */
#include "app/cli/CliCommon.h"

#include "app/profile/Profile.h"
#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/SafeFile.h"
#include "zmxwrk/archives/LensInput.h"

namespace zmx::cli {

namespace {

// A file under the picture's name is replaced only when it is a PNG picture
// (or empty): a lens file given to -o by mistake stays as it is.
bool PictureMayBeReplaced(const std::string& target, std::ostream& err) {
  if (!FileExists(target)) return true;
  // The eight bytes that open every PNG; the hexadecimal escape ends at P, which is no hexadecimal
  // digit.
  static const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);
  std::string bytes;
  const ReadStatus st = Sys().ReadWholeFile(target, bytes);
  // A file shorter than the signature compares unequal and is refused. So is one that cannot be
  // read, since nobody can tell what would be lost.
  if (st == ReadStatus::Empty || (st == ReadStatus::Ok && bytes.compare(0, 8, kPngSignature) == 0)) return true;
  err << "zmxconv: "
      << (st == ReadStatus::Ok
              ? Fill(Say("'{}' is not a PNG picture", "«{}» — не рисунок PNG"), {Printable(target)})
              : Fill(Say("'{}' cannot be read to see whether it is a PNG picture ({})",
                         "«{}» не читается, и не видно, рисунок ли это PNG ({})"),
                     {Printable(target), SystemWords(Sys().ReadErrorCause(target))}))
      << Say("; it is left alone. Name a new file or an earlier picture with -o\n",
             "; он не тронут. Укажите новый файл или прежний рисунок: -o\n");
  return false;
}

// Reads a size such as 800x600 or 800X600; w and h stay untouched when the text is refused.
bool ParseSize(const std::string& text, int& w, int& h) {
  size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  long a, b;
  std::string_view t(text);
  // In 800x600 the first number must end at the separator, index 3, and the second at the end of
  // the text, so 800x600px is refused. The digit tests keep out a sign or a blank before either
  // number.
  if (ReadInt(t, 0, a) != x || ReadInt(t, x + 1, b) != t.size() || !IsDigit(t[0]) || !IsDigit(t[x + 1]))
    return false;
  // Checked while still long, so that the narrowing to int below loses nothing.
  if (a < 1 || b < 1 || a > 16384 || b > 16384) return false;
  w = int(a);
  h = int(b);
  return true;
}

// One record of the drawing list, after the head of its line.
void AddDrawRecord(Json& j, const TDrTelo& d) {
  j.Set("FLeftX", d.FLeftX).Set("FLeftH", d.FLeftH).Set("FLeftSag", d.FLeftSag);
  j.Set("FLeftSagHalf", d.FLeftSagHalf).Set("FLeftSag67", d.FLeftSag67).Set("FRightX", d.FRightX);
  j.Set("FRightH", d.FRightH).Set("FRightSag", d.FRightSag).Set("FRightSagHalf", d.FRightSagHalf);
  j.Set("FRightSag67", d.FRightSag67).Set("FFill", d.FFill);
  // A record without an outline has no such member, rather than an empty array.
  if (d.FOutline.empty()) return;
  Json outline = Json::Array();
  for (const auto& point : d.FOutline) outline.Push(Json::ArrayOf(point));
  j.Set("outline", outline);
}

// Draws one system of a lens file as the window does, the image being the
// view rectangle alone.
}  // namespace

int CmdProfile(const ProfileOptions& o, std::ostream& out, std::ostream& err) {
  int w = 0, h = 0;
  if (!ParseSize(o.size, w, h)) {
    err << "zmxconv: "
        << Fill(Say("--size is WIDTHxHEIGHT in pixels (1 to 16384 each), not '{}'",
                    "--size — ШИРИНАxВЫСОТА в пикселях (каждая от 1 до 16384), а не «{}»"),
                {Printable(o.size)})
        << "\n";
    return kExitUsage;
  }
  if (o.system < 1) {
    err << "zmxconv: " << Fill(Say("--system counts from 1, not {}", "--system считается от 1, а не {}"),
                               {std::to_string(o.system)})
        << "\n";
    return kExitUsage;
  }
  // Without -o the picture goes where the user is, named after the lens
  // file: never beside the lens file, whose folder may be a vendor's or
  // another user's.
  std::string target = o.output;
  // For lenses/triplet.zmx this gives triplet.png.
  if (target.empty()) target = SplitPath(FileNameOf(o.file)).name + ".png";
  // With --json no picture is written, so the name need not be replaceable.
  if (!o.json && !PictureMayBeReplaced(target, err)) return kExitUsage;
  std::string dir;
  if (!LoadCatalogs(o.cat, dir, err)) return kExitUsage;
  std::vector<TDropReason> dropped;
  // Releasing earlier systems first lets the count for --system below belong to this file alone.
  ReleaseSystems();
  const TResult read = ReadLensInput(o.file, FolderCatalogs(dir), &dropped);
  if (read.status <= 0 || !ZmxSystems) {
    err << "zmxconv: " << Printable(o.file) << Say(": no system to draw: ", ": нечего рисовать: ")
        << ResultText(read, o.file) << "\n";
    for (const TDropReason& d : dropped) err << Say("  dropped: ", "  отброшена: ") << DesignReasonText(d) << "\n";
    return kExitNothing;
  }
  int count = 0;
  const TZmxSystem* sel = nullptr;
  // The walk goes on past the match because the message below needs the total: --system 5 in a
  // file of 3 leaves sel null and count at 3.
  for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext)
    if (++count == o.system) sel = s;
  if (!sel) {
    err << "zmxconv: "
        << Fill(MessageLanguage() == Language::Russian ? "в {} систем {}; --system {} — за их пределами"
                : count == 1                            ? "{} holds {} system; --system {} is beyond them"
                                                        : "{} holds {} systems; --system {} is beyond them",
                {Printable(o.file), std::to_string(count), std::to_string(o.system)})
        << "\n";
    return kExitNothing;
  }
  const TViewRect view{0, 0, w, h};
  TDrawList list;
  BuildDrawList(list.Head(), sel, view);
  if (!list.Head()) {
    err << "zmxconv: "
        << Fill(Say("{}: system {} '{}' has no extents to draw (no body with a length and a diameter)",
                    "{}: у системы {} «{}» нет размеров для рисунка (нет тела с длиной и диаметром)"),
                {Printable(o.file), std::to_string(o.system), Printable(Cp1251ToUtf8(sel->FName))})
        << "\n";
    return kExitNothing;
  }
  // Each line carries its own file and system, so it can be read alone. This returns before any
  // canvas is made, so --rays changes nothing here.
  if (o.json) {
    for (const TDrTelo* d = list.Head(); d; d = d->FNext) {
      Json j = JsonHead(o.file);
      j.Set("system", o.system);
      AddDrawRecord(j, *d);
      out << j.Dump() << "\n";
    }
    return kExitOk;
  }
  TRasterCanvas canvas(w, h);
  PaintDrawList(canvas, list.Head(), view);
  // Painted after the drawing list, so that the rays lie over the bodies.
  if (o.rays) PaintRayPaths(canvas, BuildRayPaths(sel, view), view);
  RemoveStaleTemporaries(std::string(FolderOf(target)));  // what a run killed while writing there left
  if (ReplaceTarget(target, canvas.EncodePng()).Failed()) {
    err << "zmxconv: " << Fill(Say("cannot write the picture '{}'", "не удаётся записать рисунок «{}»"), {Printable(target)})
        << "\n";
    return kExitNothing;
  }
  // Written only after the file is in place, and without Printable, so that a script gets the real
  // name.
  out << target << "\n";
  return kExitOk;
}

}  // namespace zmx::cli
