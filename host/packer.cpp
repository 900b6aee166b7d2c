/*
 * Builds a package as one byte string and measures a package already at the end of a file. The
 * packing tool cuts off the measured length before it appends the new bytes, so both functions
 * must agree with each other and with the loader on field order, sizes and magic.
 */
#include "host/packer.h"

#include <stdexcept>

#include "host/package.h"

namespace domivo::host {
namespace {

// Throws rather than truncates, so a block over 2147483647 bytes can't produce a header with a
// wrong length.
void putInt32(std::string& out, int64_t value) {
  if (value < INT32_MIN || value > INT32_MAX) throw std::length_error("package field out of range");
  const uint32_t raw = static_cast<uint32_t>(static_cast<int32_t>(value));
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((raw >> shift) & 0xFF);
}

int32_t getInt32(const std::string& in, size_t at) {
  uint32_t raw = 0;
  // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
  // higher bytes.
  for (int i = 0; i < 4; ++i) raw |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return static_cast<int32_t>(raw);
}

}  // namespace

std::string buildPackage(const std::vector<PackageEntry>& entries, int32_t overridePath) {
  std::string toc;
  std::string data;
  for (const auto& entry : entries) {
    // The name padded with NULs to the next multiple of 4; none when it is one already.
    const size_t field = (entry.name.size() + 3) / 4 * 4;
    // A 5-byte name gets (5 + 3) / 4 * 4 = 8 as its field length and 3 NULs after it.
    putInt32(toc, static_cast<int64_t>(field));
    toc += entry.name;
    toc.append(field - entry.name.size(), '\0');
    const int64_t size = static_cast<int64_t>(entry.bytes.size());
    putInt32(toc, entry.packageUnit ? -size : size);
    data += entry.bytes;
  }
  std::string out = toc + data;
  putInt32(out, static_cast<int64_t>(data.size()));
  putInt32(out, static_cast<int64_t>(entries.size()));
  putInt32(out, static_cast<int64_t>(toc.size()));
  putInt32(out, overridePath);
  out.append(kPackageMagic, kPackageMagicLength);
  return out;
}

uint64_t packageLengthAtEnd(const std::string& file) {
  const size_t tail = kPackageMagicLength + kPackageHeaderLength;
  if (file.size() < tail ||
      file.compare(file.size() - kPackageMagicLength, kPackageMagicLength, kPackageMagic) != 0) {
    return 0;
  }
  const int32_t dataLength = getInt32(file, file.size() - tail);
  // Skips the data length and the entry count, 4 bytes each.
  const int32_t tocLength = getInt32(file, file.size() - tail + 8);
  if (dataLength < 0 || tocLength < 0) return 0;
  const uint64_t length = tail + static_cast<uint64_t>(dataLength) + static_cast<uint64_t>(tocLength);
  return length <= file.size() ? length : 0;
}

}  // namespace domivo::host
