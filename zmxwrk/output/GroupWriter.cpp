/*
 * Builds the AutoLISP text of a group: guards that may set the session's glasses, colours and
 * surface types, then a test that colours and types match this system's, then the VS_GRPIMPORT
 * call with the bodies as quoted data. The guards must precede the test, which reads what they
 * set. If it fails, the text prompts that the group was not imported.
 */
#include "zmxwrk/output/GroupWriter.h"

#include "zmxwrk/Codec.h"
#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/output/ModelText.h"

namespace zmx {

std::string BuildGroup(const TZmxSystem& s, const std::string& base, TModelFault* fault) {
  const int n = WaveCount(s);
  const std::string colours = ColourList(s);
  const std::string count = std::to_string(n);
  std::string f;
  // Without wavelengths the glass and colour parts are left out, here and in the test below, and
  // VSPOVTYP alone decides.
  if (n > 0) {
    // Glass guard: a loaded model without bodies but with other colours takes ours.
    f += "(IF (AND VSGLASSES (LISTP VSGLASSES) (NULL VSTELA) (NULL VSPARAMLNS)\r\n";
    f += "         (OR (NULL VSCOLORS) (NOT (LISTP VSCOLORS))\r\n";
    f += "             (IF (AND VSCOLORS (LISTP VSCOLORS))\r\n";
    // MAPCAR stops at the shorter list, so without the LENGTH test three colours would match a
    // list of five that starts with them.
    f += "                 (OR (/= (LENGTH VSCOLORS) " + count +
         ") (NOT (APPLY 'AND (MAPCAR 'EQUAL VSCOLORS (QUOTE (" + colours + "))))))\r\n";
    f += "                 'T\r\n";
    f += "             )\r\n         )\r\n    )\r\n   (PROGN (SETQ VSCOLORS (QUOTE (" + colours;
    f += ")))\r\n          (SETQ VSGLASSES\r\n" +
         FixedGlassRows(n, "                (QUOTE ((", "                        (");
    f += GlassRows(s, "                        (");
    f += "                       )\r\n                )\r\n          )\r\n   )\r\n)\r\n";
    // Colour guard.
    f += "(IF (OR (NULL VSCOLORS) (NOT (LISTP VSCOLORS)) (AND (NULL VSTELA) (NULL VSPARAMLNS) (NULL VSGLASSES))) "
         "(SETQ VSCOLORS (QUOTE (" + colours + "))))\r\n";
  }
  f += "(IF (OR (NULL VSPOVTYP) (NOT (LISTP VSPOVTYP)) (AND (NULL VSTELA) (NULL VSPARAMLNS)) (< (LENGTH VSPOVTYP) 7)) "
       "(SETQ VSPOVTYP (QUOTE (P S C K A H E))))\r\n";
  f += "(IF (AND VSPOVTYP (LISTP VSPOVTYP) (>= (LENGTH VSPOVTYP) 7) (APPLY 'AND (MAPCAR 'EQUAL VSPOVTYP (QUOTE (P S C K A H E))))\r\n";
  if (n > 0)
    f += "         VSCOLORS (LISTP VSCOLORS) (= (LENGTH VSCOLORS) " + count +
         ") (APPLY 'AND (MAPCAR 'EQUAL VSCOLORS (QUOTE (" + colours + "))))\r\n";
  f += "    )\r\n (VS_GRPIMPORT\r\n  (QUOTE\r\n   (" + Quoted("Zmx_Grp_" + base) + "\r\n";
  // The 0.5 reaches only general conics in SurfaceLines: curvature 0.02 with conic constant -0.5
  // gives 25 here and 50 in a .LNZ model.
  const EntryStyle style{"     ", 0.5};
  int k = 0;
  for (const TZmxTelo* b = s.FBodies; b; b = b->FNext) {
    std::string notFinite;
    f += "    (VSPARAMLNS\r\n     " + BodyName(base, ++k, *b) + "\r\n" + BodyEntryLines(*b, style, s.FFolded, &notFinite) +
         "    )\r\n";
    if (fault) fault->Note(k, *b, notFinite);
  }
  // This prompt is the else branch of the IF. It is converted because the source text is UTF-8.
  f += "   )\r\n  )\r\n )\r\n (prompt \"\\n" +
       Utf8ToCp1251("Там были использованы другие цвета или типы поверхностей. Группа не импортирована.", '?') +
       "\\n\")\r\n)";
  return f;
}

int SaveGroup(const TZmxSystem& s, const std::string& path) { return SaveModel(s, path, BuildGroup).status; }
int SaveGroup(const TZmxSystem& s, const std::string& path, std::string* why) {
  return SaveResultCode(SaveModel(s, path, BuildGroup), why);
}

}  // namespace zmx
