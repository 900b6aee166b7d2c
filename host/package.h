// The module package appended to the executable, and its loader.
//
// Layout, from the start of the package to the end of the file (integers are 32-bit signed,
// little-endian):
//   TOC     TOC-length bytes: per unit, name field length L (a multiple of 4), the name padded with
//           1..3 NULs to L bytes (no NUL when the name length is already a multiple of 4), the size
//           (negative: a package unit of |size| bytes; 0: no bytes)
//   data    data-length bytes: the units' bytes, concatenated in TOC order
//   header  data length, entry count, TOC length, override-path flag (16 bytes)
//   magic   "kv_Stowen-v1" (12 bytes, the very last bytes of the file)
// Everything is located from the end of the file; what precedes the TOC is not looked at.
//
// Beyond the layout the loader refuses what would make the table lie about the file: negative
// lengths or counts, a package larger than the file, TOC entries that run past the TOC, and unit
// sizes whose sum runs past the data block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bundled_files.h"

namespace domivo::host {

inline constexpr char kPackageMagic[] = "kv_Stowen-v1";
inline constexpr long kPackageMagicLength = sizeof kPackageMagic - 1;  // 12, no terminator
inline constexpr long kPackageHeaderLength = 16;

// A loaded package: the module table (entry count + 1 records, the last all zero) and the storage it
// points into. The table's pointers stay valid as long as the package lives.
struct ModulePackage {
  std::vector<runtime::FrozenModule> table;
  std::vector<std::unique_ptr<char[]>> names;
  std::unique_ptr<unsigned char[]> data;
  int32_t dataLength = 0;
  int32_t overridePath = 0;  // the flag exactly as stored; non-zero counts as set
};

// Reads exactly 4 bytes as a little-endian signed integer: 0, or -1 when fewer could be read.
int ReadInt32(std::FILE* file, int32_t* value);
// Reads a name field (length L, then L bytes) as a NUL-terminated string; nothing when a step fails,
// when L is negative, or when L exceeds maxLength.
std::unique_ptr<char[]> ReadModuleName(std::FILE* file, int64_t maxLength = INT32_MAX);

// Reads the package at the end of an open file. On failure reports the failing step through
// ReportError and answers nothing.
std::optional<ModulePackage> readModulePackage(std::FILE* file);

// Loads the package at the end of the file at `path`, keeps it for the life of the process and
// installs its table as the runtime's module table. Returns 0 and sets *overridePath, or reports the
// failure and returns -1 with the installed table unchanged.
int LoadModulePackage(const char* path, int32_t* overridePath);

}  // namespace domivo::host
