/*
 * Reads a module package from the end of a file backwards: the magic first, then the fixed-size
 * header, whose lengths give the start of the TOC. From there reading runs forward through the
 * entries and the data block, and a last pass over the table points each record with bytes at its
 * slice of that block. The table is installed only once a whole package has been accepted. It
 * borrows its names and code from the package, which must therefore outlive each use of the table.
 */
#include "host/package.h"

#include <cstring>
#include <new>

#include "host/report.h"

namespace domivo::host {
namespace {

// The smallest TOC entry: a name field length and a size.
constexpr int64_t kMinEntryLength = 8;

}  // namespace

// Builds the value byte by byte, so the result doesn't depend on the machine's byte order: 1C 00
// 00 00 gives 28. *value is left alone when the read falls short.
int ReadInt32(std::FILE* file, int32_t* value) {
  unsigned char bytes[4];
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return -1;
  const uint32_t raw = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                       (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  *value = static_cast<int32_t>(raw);
  return 0;
}

std::unique_ptr<char[]> ReadModuleName(std::FILE* file, int64_t maxLength) {
  int32_t length = 0;
  // maxLength may be negative when the TOC has less than 8 bytes left; a length of 0 or more then
  // exceeds it, so the entry is refused.
  if (ReadInt32(file, &length) != 0 || length < 0 || length > maxLength) return nullptr;
  std::unique_ptr<char[]> name(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
  if (!name) return nullptr;
  if (std::fread(name.get(), 1, static_cast<size_t>(length), file) != static_cast<size_t>(length))
    return nullptr;
  name[static_cast<size_t>(length)] = '\0';
  return name;
}

std::optional<ModulePackage> readModulePackage(std::FILE* file) {
  auto fail = [](const char* message) -> std::optional<ModulePackage> {
    ReportError(message);
    return std::nullopt;
  };

  if (std::fseek(file, 0, SEEK_END) != 0) return fail("Cannot seek to end of file");
  const long fileLength = std::ftell(file);
  if (fileLength < 0) return fail("Cannot tell length of file");

  if (std::fseek(file, -kPackageMagicLength, SEEK_END) != 0) return fail("Cannot determine magic");
  char magic[kPackageMagicLength];
  if (std::fread(magic, 1, sizeof magic, file) != sizeof magic) return fail("Cannot read magic");
  if (std::memcmp(magic, kPackageMagic, sizeof magic) != 0) return fail("Invalid magic");

  const long tailLength = kPackageMagicLength + kPackageHeaderLength;  // 28
  if (std::fseek(file, -tailLength, SEEK_END) != 0) return fail("Cannot seek to beginning of package header");
  ModulePackage package;
  int32_t entryCount = 0;
  int32_t tocLength = 0;
  if (ReadInt32(file, &package.dataLength) != 0) return fail("Cannot read package data length");
  if (ReadInt32(file, &entryCount) != 0) return fail("Cannot read package TOC entries");
  if (ReadInt32(file, &tocLength) != 0) return fail("Cannot read package TOC length");
  if (ReadInt32(file, &package.overridePath) != 0) return fail("Cannot read override path flag");

  if (package.dataLength < 0) return fail("Invalid package data length");
  if (tocLength < 0) return fail("Invalid package TOC length");
  // Bounds the count before the table is sized from it: a TOC of 20 bytes can hold 2 entries at
  // most, as 20 / 8 = 2.
  if (entryCount < 0 || entryCount > tocLength / kMinEntryLength) return fail("Invalid package TOC entries");
  // Summed in 64 bits, since two lengths near the 32-bit limit would overflow. With 12 bytes of
  // TOC and 5 of data the sum is 28 + 5 + 12 = 45.
  const int64_t packageLength = int64_t{tailLength} + package.dataLength + tocLength;
  if (packageLength > fileLength) return fail("Package does not fit in file");

  try {
    package.table.resize(static_cast<size_t>(entryCount) + 1, runtime::FrozenModule{nullptr, nullptr, 0});
    package.names.reserve(static_cast<size_t>(entryCount));
  } catch (const std::bad_alloc&) {
    return fail("Out of memory creating frozen modules list");
  }

  if (std::fseek(file, -static_cast<long>(packageLength), SEEK_END) != 0) {
    return fail("Cannot seek to beginning of package");
  }
  // Entries are read by their own lengths; they must stay inside the TOC, since the data block is
  // read right after the last entry.
  int64_t tocLeft = tocLength;
  for (int32_t i = 0; i < entryCount; ++i) {
    runtime::FrozenModule& record = package.table[static_cast<size_t>(i)];
    // The limit leaves room for the length and size fields. For a single entry "abc" in a TOC of
    // 12 bytes, the name field may take 12 - 8 = 4, which is what it needs.
    std::unique_ptr<char[]> name = ReadModuleName(file, tocLeft - kMinEntryLength);
    if (!name) return fail("Cannot read module name");
    record.name = name.get();
    record.code = nullptr;
    package.names.push_back(std::move(name));
    if (ReadInt32(file, &record.size) != 0) return fail("Cannot read module data size");
    const long position = std::ftell(file);
    tocLeft = static_cast<int64_t>(tocLength) - (position - (fileLength - packageLength));
  }
  // table.back() is the all-zero terminating record.

  package.data.reset(new (std::nothrow) unsigned char[static_cast<size_t>(package.dataLength) + 1]);
  if (!package.data) return fail("Out of memory loading module code");
  if (std::fread(package.data.get(), 1, static_cast<size_t>(package.dataLength), file) !=
      static_cast<size_t>(package.dataLength)) {
    return fail("Cannot read module code");
  }

  // Sizes 5, -3 and 0 with 8 bytes of data put the first unit at offset 0 and the second at 5,
  // while the third keeps a null code pointer.
  int64_t offset = 0;
  for (int32_t i = 0; i < entryCount; ++i) {
    runtime::FrozenModule& record = package.table[static_cast<size_t>(i)];
    if (record.size == 0) continue;
    // Widened before negating, because the smallest 32-bit value has no positive counterpart in 32
    // bits.
    const int64_t length = record.size < 0 ? -int64_t{record.size} : int64_t{record.size};
    if (offset + length > package.dataLength) return fail("Module code runs past the package data");
    record.code = package.data.get() + offset;
    offset += length;
  }
  return package;
}

int LoadModulePackage(const char* path, int32_t* overridePath) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return ReportError("Cannot open archive");
  std::optional<ModulePackage> package = readModulePackage(file);
  std::fclose(file);
  if (!package) return -1;
  // Never freed: the runtime and any thread still running while the process exits keep pointers into
  // the table, its names and its data block.
  static auto* const kept = new std::vector<std::unique_ptr<ModulePackage>>();
  // Moving the package hands over the heap buffers without relocating them, so the name and code
  // pointers inside the table stay valid.
  kept->push_back(std::make_unique<ModulePackage>(std::move(*package)));
  runtime::setFrozenModules(kept->back()->table.data());
  *overridePath = kept->back()->overridePath;
  return 0;
}

}  // namespace domivo::host
