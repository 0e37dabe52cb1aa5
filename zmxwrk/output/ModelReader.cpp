/*
 * Parses LISP text into a tree of expressions, then looks up a few forms by name and checks them
 * item by item into a TModelFile. Nothing is evaluated: a form counts wherever it stands, even
 * inside a guard or a quoted list. Colours are read before glasses and bodies, because the number
 * of indices in both is held against the number of colours. The first mismatch ends the reading,
 * and its line and reason travel back through the one TModelRead that parser and interpreter
 * share.
 */
#include "zmxwrk/output/ModelReader.h"

#include <cmath>
#include <memory>

#include "base/CText.h"

namespace zmx {

namespace {

// A LISP expression: a list, a string, or an atom (a symbol or a number,
// with a leading quote kept: 'LOADED).
struct TExpr {
  enum Kind { kList, kString, kAtom } kind = kAtom;
  // For a string this is the content with its escapes undone, for an atom the characters as
  // written; a list leaves it empty and uses items.
  std::string text;
  std::vector<TExpr> items;
  int line = 0;
};

// A recursive descent over t_, where p_ and line_ only move forward, so one parser serves one
// pass. The text is viewed and not copied, so it must outlive the parser; the expressions own
// their strings and may outlive both.
class LispParser {
 public:
  explicit LispParser(std::string_view t) : t_(t) {}

  // Every top-level expression; false, with where and why, on a text that is no LISP.
  bool Parse(std::vector<TExpr>& out, TModelRead& err) {
    for (;;) {
      Skip();
      if (p_ >= t_.size()) return true;
      TExpr e;
      if (!Expr(e, err, 0)) return false;
      out.push_back(std::move(e));
    }
  }

 private:
  void Skip() {
    while (p_ < t_.size()) {
      const char c = t_[p_];
      if (c == '\n') ++line_;
      // The loop stops at the newline without taking it, so that the next pass counts the line.
      if (c == ';') {  // a comment to the line's end
        while (p_ < t_.size() && t_[p_] != '\n') ++p_;
        continue;
      }
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
      ++p_;
    }
  }

  // The line is where the parser stands now. For a list or string left open that is the end of the
  // text, not the place where it began.
  bool Fail(TModelRead& err, const std::string& what) {
    err.line = line_;
    err.what = what;
    return false;
  }

  bool Expr(TExpr& e, TModelRead& err, int depth) {
    // Bounds the recursion, so that deep nesting gives an error and does not exhaust the stack.
    // Top-level expressions have depth 0, so 65 lists inside one another still pass.
    if (depth > 64) return Fail(err, "lists nested too deep");
    Skip();
    if (p_ >= t_.size()) return Fail(err, "the text ends inside a list");
    e.line = line_;
    const char c = t_[p_];
    // The list loop below takes its own closing parenthesis, so one that arrives here belongs to
    // no list.
    if (c == ')') return Fail(err, "a ')' closes no list");
    if (c == '(') {
      ++p_;
      e.kind = TExpr::kList;
      for (;;) {
        Skip();
        if (p_ >= t_.size()) return Fail(err, "the text ends inside a list");
        if (t_[p_] == ')') {
          ++p_;
          return true;
        }
        TExpr item;
        if (!Expr(item, err, depth + 1)) return false;
        e.items.push_back(std::move(item));
      }
    }
    if (c == '"') {
      ++p_;
      e.kind = TExpr::kString;
      while (p_ < t_.size() && t_[p_] != '"') {
        // Drops the backslash and takes the next character as it is, which undoes the escaping of
        // Quoted in ModelText.cpp: \" gives a quote that does not end the string.
        if (t_[p_] == '\\' && p_ + 1 < t_.size()) ++p_;
        if (t_[p_] == '\n') ++line_;
        e.text += t_[p_++];
      }
      if (p_ >= t_.size()) return Fail(err, "a string is not closed");
      ++p_;
      return true;
    }
    // An atom runs to the next blank, parenthesis, double quote or semicolon. A quote sign
    // directly before a list therefore becomes an atom of its own, and '(1 2) gives two
    // expressions; only the long form (quote ...) is taken as quoted later.
    e.kind = TExpr::kAtom;
    while (p_ < t_.size() && !IsOneOf(t_[p_], " \t\r\n()\";")) e.text += t_[p_++];
    return true;
  }

  std::string_view t_;
  size_t p_ = 0;
  int line_ = 1;
};

// Symbols match without regard to case. A string never matches, so "nil" in double quotes is not
// nil.
bool IsAtom(const TExpr& e, std::string_view name) { return e.kind == TExpr::kAtom && EqualsNoCase(e.text, name); }
bool IsNil(const TExpr& e) { return IsAtom(e, "nil"); }

bool Number(const TExpr& e, double& v) {
  if (e.kind != TExpr::kAtom || e.text.empty()) return false;
  // The number must use up the whole atom: 1.5 passes, 1.5x does not.
  return ReadDouble(e.text, 0, v) == e.text.size() && std::isfinite(v);
}

// (quote X) -> X; null for anything else.
const TExpr* Quoted(const TExpr& e) {
  if (e.kind != TExpr::kList || e.items.size() != 2 || !IsAtom(e.items[0], "quote")) return nullptr;
  return &e.items[1];
}

// The value of the first (setq NAME VALUE) anywhere in the text, quoted; null when none.
const TExpr* FindSetq(const std::vector<TExpr>& forms, std::string_view name) {
  // Walks depth first in the order of the text, testing a form before its items. Only a setq with
  // exactly one name and value matches. The pointer leads into forms and holds as long as they are
  // unchanged.
  for (const TExpr& f : forms) {
    if (f.kind != TExpr::kList) continue;
    if (f.items.size() == 3 && IsAtom(f.items[0], "setq") && IsAtom(f.items[1], name)) return &f.items[2];
    if (const TExpr* inner = FindSetq(f.items, name)) return inner;
  }
  return nullptr;
}

const TExpr* FindCall(const std::vector<TExpr>& forms, std::string_view head) {
  for (const TExpr& f : forms) {
    if (f.kind != TExpr::kList) continue;
    if (!f.items.empty() && IsAtom(f.items[0], head)) return &f;
    if (const TExpr* inner = FindCall(f.items, head)) return inner;
  }
  return nullptr;
}

class ModelInterpreter {
 public:
  ModelInterpreter(TModelFile& out, TModelRead& err) : out_(out), err_(err) {}

  bool Read(const std::vector<TExpr>& forms) {
    // The presence of this call alone decides between group and model, and with it how entries and
    // conic radii are read.
    const TExpr* import = FindCall(forms, "VS_GRPIMPORT");
    out_.group = import != nullptr;
    const TExpr* colours = FindSetq(forms, "vscolors");
    // A text without vscolors is not refused here, but its colour count is then 0, and a glass or
    // body that carries indices fails the count check.
    if (colours && !Colours(*colours)) return false;
    const TExpr* glasses = FindSetq(forms, "vsglasses");
    if (glasses && !Glasses(*glasses)) return false;
    if (!out_.group) {
      const TExpr* bodies = FindSetq(forms, "vsparamlns");
      if (!bodies) return Fail(0, "no vsparamlns: the text is no model");
      const TExpr* list = Quoted(*bodies);
      if (!list || list->kind != TExpr::kList) return Fail(bodies->line, "vsparamlns is no quoted list");
      for (const TExpr& e : list->items) {
        if (e.kind != TExpr::kList || e.items.empty()) return Fail(e.line, "a body entry is no list");
        // In a model the name is the entry's first item; in a group the symbol VSPARAMLNS comes
        // before it, hence the skip of 1 there.
        if (!Body(e, 0)) return false;
      }
    } else {
      if (import->items.size() != 2) return Fail(import->line, "VS_GRPIMPORT takes one quoted group");
      const TExpr* group = Quoted(import->items[1]);
      if (!group || group->kind != TExpr::kList || group->items.empty() || group->items[0].kind != TExpr::kString)
        return Fail(import->line, "VS_GRPIMPORT's group is no quoted list beginning with its name");
      // Item 0 is the group's name, which is checked above but not kept.
      for (size_t k = 1; k < group->items.size(); ++k) {
        const TExpr& e = group->items[k];
        if (e.kind != TExpr::kList || e.items.empty() || !IsAtom(e.items[0], "VSPARAMLNS"))
          return Fail(e.line, "a group member is no (VSPARAMLNS ...) entry");
        if (!Body(e, 1)) return false;
      }
    }
    if (out_.bodies.empty()) return Fail(0, "the model has no body");
    return true;
  }

 private:
  bool Fail(int line, const std::string& what) {
    err_.line = line;
    err_.what = what;
    return false;
  }

  bool Colours(const TExpr& v) {
    const TExpr* list = Quoted(v);
    if (!list || list->kind != TExpr::kList) return Fail(v.line, "vscolors is no quoted list");
    for (const TExpr& c : list->items) {
      if (c.kind != TExpr::kString) return Fail(c.line, "a colour is no string");
      out_.colours.push_back(c.text);
    }
    return true;
  }

  bool Glasses(const TExpr& v) {
    const TExpr* list = Quoted(v);
    if (!list || list->kind != TExpr::kList) return Fail(v.line, "vsglasses is no quoted list");
    for (const TExpr& g : list->items) {
      if (g.kind != TExpr::kList || g.items.empty() || g.items[0].kind != TExpr::kString)
        return Fail(g.line, "a glass row is no list beginning with its name");
      TModelGlass row;
      row.name = g.items[0].text;
      for (size_t k = 1; k < g.items.size(); ++k) {
        double n;
        if (!Number(g.items[k], n)) return Fail(g.items[k].line, "glass " + row.name + ": an index is no number");
        row.indices.push_back(n);
      }
      if (row.indices.size() != out_.colours.size())
        return Fail(g.line, "glass " + row.name + " has " + std::to_string(row.indices.size()) + " indices for " +
                                std::to_string(out_.colours.size()) + " colours");
      out_.glasses.push_back(std::move(row));
    }
    return true;
  }

  bool Triple(const TExpr& e, TVec3& v, const std::string& what) {
    if (e.kind != TExpr::kList || e.items.size() != 3) return Fail(e.line, what + " is no list of three numbers");
    for (size_t k = 0; k < 3; ++k)
      if (!Number(e.items[k], v[k])) return Fail(e.line, what + " is no list of three numbers");
    return true;
  }

  // The four lines of a face: plane (0.0 nil 0.0 nil), sphere (R nil S
  // nil), paraboloid (R R/2 S nil) or conic (nil R' S 1+k), where a group
  // gives a conic by half its radius; S is the side the face bulges to.
  bool Face(const TExpr* f, bool front, TModelFace& face, const std::string& who) {
    const std::string what = who + ": its " + (front ? "front" : "back") + " face";
    double a = 0, b = 0, s = 0, e = 0;
    // All four are tried first, since the pattern of numbers and nils tells the kind of face.
    const bool aNum = Number(f[0], a), bNum = Number(f[1], b), sNum = Number(f[2], s), eNum = Number(f[3], e);
    double radius = 0;
    // The plane must be tested before the sphere: its lines also fit the sphere's pattern and
    // would then fail for a radius of 0.
    if (aNum && a == 0 && IsNil(f[1]) && sNum && s == 0 && IsNil(f[3])) {
      face.curvature = 0, face.conic = 0;
      return true;
    } else if (aNum && IsNil(f[1]) && sNum && IsNil(f[3])) {
      radius = a, face.conic = 0;
    } else if (aNum && bNum && sNum && IsNil(f[3])) {
      radius = a, face.conic = -1;
    } else if (IsNil(f[0]) && bNum && sNum && eNum) {
      // A conic of radius 25 stands as 25 in a model and as 12.5 in a group, where 2 * 12.5
      // restores it. The last line holds 1+k, so 0.5 gives a conic constant of -0.5.
      radius = out_.group ? 2 * b : b;
      face.conic = e - 1;
    } else {
      return Fail(f[0].line, what + " is none of plane, sphere, paraboloid or conic");
    }
    // The radius is written without sign; the direction of the curve comes from s alone.
    if (!(radius > 0)) return Fail(f[0].line, what + " has a radius that is not above 0");
    // With radius 50 and side 1, a front face gets curvature 0.02 and a back face -0.02.
    if (s != 1 && s != -1) return Fail(f[2].line, what + " bulges to a side other than 1 or -1");
    // A front face of side 1 and a back face of side -1 curve towards the body's direction.
    face.curvature = (front ? s : -s) / radius;
    return true;
  }

  bool Finish(const TExpr& e, std::string& finish, const std::string& what) {
    if (e.kind != TExpr::kString || (e.text != "TRANSPARENT" && e.text != "MIRROR" && e.text != "BLACK"))
      return Fail(e.line, what + " is none of TRANSPARENT, MIRROR or BLACK");
    finish = e.text;
    return true;
  }

  // An entry: its name at items[skip], then 35 items.
  bool Body(const TExpr& entry, size_t skip) {
    const std::vector<TExpr>& it = entry.items;
    TModelBody b;
    b.line = entry.line;
    if (it.size() <= skip || it[skip].kind != TExpr::kString) return Fail(entry.line, "a body entry has no name");
    b.name = it[skip].text;
    const std::string who = "body " + b.name;
    // The name and 35 items make 36 entries in a model and 37 in a group. This check must come
    // before x is used, as the code below indexes x[0] to x[34] without further tests.
    if (it.size() != skip + 36)
      return Fail(entry.line, who + " has " + std::to_string(it.size() - skip - 1) + " items, not 35");
    // Counted from the item after the name: 0-1 position and direction, 2-3 shape and CENTER, 4-6
    // diameters and length, 7-8 nil, 9-17 zeros, 18-21 front face, 22-25 back face, 26 indices,
    // 27-28 finishes, 29-34 BLACK. BodyEntryLines writes the same order, so the two must change
    // together.
    const TExpr* x = &it[skip + 1];
    if (!Triple(x[0], b.position, who + ": its position") || !Triple(x[1], b.direction, who + ": its direction"))
      return false;
    // The shape word is checked but not kept; the two diameters are.
    if (x[2].kind != TExpr::kString || (x[2].text != "CYLINDR" && x[2].text != "CONE"))
      return Fail(x[2].line, who + ": its shape is neither CYLINDR nor CONE");
    if (x[3].kind != TExpr::kString || x[3].text != "CENTER") return Fail(x[3].line, who + ": no CENTER");
    if (!Number(x[4], b.front.diameter) || !Number(x[5], b.back.diameter) || !Number(x[6], b.length))
      return Fail(x[4].line, who + ": its diameters and length are not numbers");
    if (!IsNil(x[7]) || !IsNil(x[8])) return Fail(x[7].line, who + ": nil expected after its length");
    for (size_t k = 9; k < 18; ++k) {
      double zero;
      if (!Number(x[k], zero) || zero != 0) return Fail(x[k].line, who + ": its nine zeros are not all 0");
    }
    if (!Face(x + 18, true, b.front, who) || !Face(x + 22, false, b.back, who)) return false;
    if (x[26].kind != TExpr::kList) return Fail(x[26].line, who + ": its indices are no list");
    for (const TExpr& n : x[26].items) {
      double v;
      if (!Number(n, v)) return Fail(n.line, who + ": an index is no number");
      b.indices.push_back(v);
    }
    if (b.indices.size() != out_.colours.size())
      return Fail(x[26].line, who + " has " + std::to_string(b.indices.size()) + " indices for " +
                                  std::to_string(out_.colours.size()) + " colours");
    if (!Finish(x[27], b.front.finish, who + ": its front finish") ||
        !Finish(x[28], b.back.finish, who + ": its back finish"))
      return false;
    for (size_t k = 29; k < 35; ++k)
      if (x[k].kind != TExpr::kString || x[k].text != "BLACK") return Fail(x[k].line, who + ": BLACK expected");
    // Only a direction of length 0 is refused. Others are stored as written, without being scaled
    // to length 1.
    const double dn = std::sqrt(b.direction[0] * b.direction[0] + b.direction[1] * b.direction[1] +
                                b.direction[2] * b.direction[2]);
    if (!(dn > 0)) return Fail(x[1].line, who + ": its direction is no direction");
    // The body is added after its last check, so a refused entry leaves nothing of itself in the
    // list.
    out_.bodies.push_back(std::move(b));
    return true;
  }

  TModelFile& out_;
  TModelRead& err_;
};

}  // namespace

TModelRead ReadModel(std::string_view bytes, TModelFile& out) {
  // Clears what an earlier read left. After a failure out may hold the colours, glasses and bodies
  // read up to that point, so callers must look at ok first.
  out = TModelFile();
  TModelRead r;
  std::vector<TExpr> forms;
  LispParser parser(bytes);
  if (!parser.Parse(forms, r)) return r;
  ModelInterpreter in(out, r);
  // ok stays false on every earlier return; the interpreter fills line and what of this same r.
  r.ok = in.Read(forms);
  return r;
}

}  // namespace zmx
