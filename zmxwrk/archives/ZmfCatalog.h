// Binary lens catalogs (.zmf): version 1001, then one record per lens, a
// 144-byte header and the lens's ZMX text, XOR-obfuscated with a key stream
// made from its EFL and entrance pupil. A damaged or hostile catalog is
// refused whole, and nothing is produced from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zmxwrk/Result.h"
#include "zmxwrk/archives/VendorResult.h"

namespace zmx {

struct TCatalogLens {
  std::string name;  // the part number (8-bit, as stored)
  uint32_t version = 0, elements = 0, shape = 0, aspheric = 0, grin = 0, toroidal = 0;
  double efl = 0, enpd = 0;
  std::string text;  // the decoded ZMX text
  uint64_t at = 0;   // where its record begins in the catalog (as read; not written)
};

// The key byte of text position i for a lens whose b (from efl and enpd) is given.
uint8_t LensKeyByte(double b, size_t i);
double LensKeyBase(double efl, double enpd);
// XOR with the lens's key stream: decodes what is stored, encodes what is not.
std::string ApplyLensKey(std::string_view text, double efl, double enpd);

// Every lens of a binary lens catalog, in order (lenses empty unless Ok).
// The result is the catalog's (source LensCatalog): Ok, or a negative
// VendorResult with the byte where reading stopped: the start of the record
// refused, where its text begins for a text that is not ZMX, the end for a
// catalog of no lens.
TResult ReadLensCatalog(std::string_view bytes, std::vector<TCatalogLens>& lenses);

}  // namespace zmx
