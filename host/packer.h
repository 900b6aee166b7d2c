// Writing the module package (see host/package.h for the layout): the build appends one to the
// executable with the domivo_pack tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace domivo::host {

struct PackageEntry {
  std::string name;          // full dotted name
  std::string bytes;         // the unit's bytes
  bool packageUnit = false;  // stored with a negative size
};

// The package bytes: TOC, data, header, magic, entries in the order given.
std::string buildPackage(const std::vector<PackageEntry>& entries, int32_t overridePath);

// The length of the package at the end of `file`, or 0 when it ends in none (or in a damaged one).
uint64_t packageLengthAtEnd(const std::string& file);

}  // namespace domivo::host
