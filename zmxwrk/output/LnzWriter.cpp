/*
 * Builds a complete model as a run of AutoLISP assignments: surface types, colours and glasses,
 * bodies, and last the group that names those bodies. One walk over the bodies writes their
 * entries and gathers the names, so that vs_groups lists them in the same order.
 */
#include "zmxwrk/output/LnzWriter.h"

#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/output/ModelText.h"

namespace zmx {

std::string BuildLnz(const TZmxSystem& s, const std::string& base, TModelFault* fault) {
  const int n = WaveCount(s);
  const EntryStyle style{"    ", 1.0};
  std::string f = "(setq vstela nil)\r\n(setq vspovtyp (quote (P S C K A H E)))\r\n";
  // Without wavelengths neither vscolors nor vsglasses is assigned.
  if (n > 0) {
    f += "(setq vscolors (quote (" + ColourList(s) + ")))\r\n";
    f += "(setq\r\n vsglasses\r\n (quote\r\n" + FixedGlassRows(n, "  ((", "   (");
    f += GlassRows(s, "   (");
    f += "  )\r\n )\r\n)\r\n";
  }
  f += "(setq\r\n vsparamlns\r\n (quote\r\n  (\r\n";
  std::string groupList;
  int k = 0;
  for (const TZmxTelo* b = s.FBodies; b; b = b->FNext) {
    // Made once and used for both the entry and the group list, which must agree to the letter.
    std::string name = BodyName(base, ++k, *b);
    std::string notFinite;
    f += "   (" + name + "\r\n" + BodyEntryLines(*b, style, s.FFolded, &notFinite) + "   )\r\n";
    if (fault) fault->Note(k, *b, notFinite);
    groupList += (groupList.empty() ? "" : " ") + name;
  }
  f += "  )\r\n )\r\n)\r\n";
  f += "(setq vs_groups (quote ((" + Quoted("Zmx_Grp_" + base) + " " + groupList + "))))\r\n";
  f += "'LOADED\r\n";
  return f;
}

int SaveLnz(const TZmxSystem& s, const std::string& path) { return SaveModel(s, path, BuildLnz).status; }
int SaveLnz(const TZmxSystem& s, const std::string& path, std::string* why) {
  return SaveResultCode(SaveModel(s, path, BuildLnz), why);
}

}  // namespace zmx
