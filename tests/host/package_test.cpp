// The module package: its byte layout as the packer writes it, the loader's table, and every way the
// loader refuses a damaged package.
#include "host/package.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/bundled_files.h"
#include "host/packer.h"
#include "host/report.h"
#include "host/runtime.h"
#include "host/setup.h"
#include "testing/temp_dir.h"

namespace domivo::host {
namespace {

// Goes through int32_t to uint32_t, so a negative value keeps its two's complement bits and the
// shifts work on an unsigned number. 6 gives the bytes 06 00 00 00, and -1 gives four FF bytes.
std::string le32(int64_t v) {
  std::string s;
  const uint32_t raw = static_cast<uint32_t>(static_cast<int32_t>(v));
  for (int i = 0; i < 4; ++i) s += static_cast<char>((raw >> (8 * i)) & 0xFF);
  return s;
}

// Builds the end of a package: four numbers of 4 bytes and the 12-character magic, 28 bytes in
// all. The values are taken as given and not checked against the content, which lets the damage
// cases lie about one of them.
std::string tail(int64_t dataLength, int64_t count, int64_t tocLength, int64_t flag) {
  return le32(dataLength) + le32(count) + le32(tocLength) + le32(flag) + "kv_Stowen-v1";
}

// Keeps the reports in memory in the order they arrive. Returning true tells the reporter that the
// event was delivered.
class CaptureSink : public ReportSink {
 public:
  bool write(uint32_t eventId, const std::string& text) override {
    events.emplace_back(eventId, text);
    return true;
  }
  std::vector<std::pair<uint32_t, std::string>> events;
};

class PackageTest : public ::testing::Test {
 protected:
  // The sink is a process-wide pointer to a member of this fixture. TearDown must take it away
  // again, or a later report would go to a destroyed object.
  void SetUp() override { setReportSink(&sink_); }
  void TearDown() override { setReportSink(nullptr); }

  // Reads the bytes as a package, from memory.
  std::optional<ModulePackage> read(const std::string& bytes) {
    // The cast drops const for fmemopen's signature alone; the "rb" mode does not write to the
    // buffer.
    std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (f == nullptr) {  // fmemopen refuses an empty buffer; an empty file behaves the same
      f = std::tmpfile();
    }
    // The file is closed before the package is returned, so the table has to live without it.
    auto package = readModulePackage(f);
    std::fclose(f);
    return package;
  }
  // Gives an empty text when nothing was reported, so it can be used in failure messages without a
  // check.
  std::string lastReport() const { return sink_.events.empty() ? "" : sink_.events.back().second; }

  CaptureSink sink_;
};

TEST_F(PackageTest, PackerWritesTheDocumentedLayout) {
  // A 6-character name has a field of 8 bytes with two NULs; a 4-character one has no NUL at all.
  const std::string bytes =
      buildPackage({{"abcdef", "XY", false}, {"pack", "Z", true}, {"none", "", false}}, 1);
  // An entry is the length of the name field, the field itself and the code size. "abcdef" is
  // padded from 6 to 8 bytes, "pack" already fills 4. The size of "pack" is -1: one byte of code,
  // with the sign marking a package unit. The three entries take 16 + 12 + 12 = 40 bytes.
  const std::string toc = le32(8) + std::string("abcdef\0\0", 8) + le32(2) +  //
                          le32(4) + "pack" + le32(-1) +                       //
                          le32(4) + "none" + le32(0);
  // The code follows the TOC without gaps, "XY" then "Z", and the empty unit adds nothing. The
  // tail therefore says 3 bytes of data, 3 entries, a TOC of 40 bytes and flag 1.
  EXPECT_EQ(bytes, toc + "XYZ" + tail(3, 3, static_cast<int64_t>(toc.size()), 1));
}

// The loader finds the package from the end of the file, so whatever stands before it, an
// executable's image for example, must make no difference.
TEST_F(PackageTest, LoaderBuildsTheTableFromAnyOffset) {
  struct Case {
    std::string prefix;
    int32_t flag;
  };
  // The flag has to come back unchanged, whatever its value: 7 and -1 must not be reduced to 1.
  const std::vector<Case> cases = {{"", 0}, {"x", 1}, {std::string(1000, '\0'), 7}, {"ELF", -1}};
  const std::vector<PackageEntry> entries = {
      {"abcd", "4444", false},          // name of 4: no padding
      {"abcdefgh", "", false},          // name of 8, no code
      {"pkg.ab", "package!", true},     // name of 6, package unit with a negative size
      {"prefs.x.xml", "<x/>", false}};  // name of 11
  for (const auto& c : cases) {
    SCOPED_TRACE("prefix of " + std::to_string(c.prefix.size()) + " bytes, flag " + std::to_string(c.flag));
    // The bytes are a temporary that is gone after this statement. The names and code checked
    // below must therefore be held by the package, not point into the input.
    auto package = read(c.prefix + buildPackage(entries, c.flag));
    ASSERT_TRUE(package.has_value()) << lastReport();
    EXPECT_EQ(package->overridePath, c.flag);
    // One row more than there are entries: the table ends with an empty row.
    ASSERT_EQ(package->table.size(), entries.size() + 1);
    const auto& t = package->table;
    EXPECT_STREQ(t[0].name, "abcd");
    EXPECT_EQ(t[0].size, 4);
    // Code has no terminating NUL to rely on, so exactly as many bytes as the size says are read.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t[0].code), 4), "4444");
    EXPECT_STREQ(t[1].name, "abcdefgh");
    EXPECT_EQ(t[1].size, 0);
    // A unit without code has a null code pointer, just like the end row. What tells them apart is
    // the name.
    EXPECT_EQ(t[1].code, nullptr);
    EXPECT_STREQ(t[2].name, "pkg.ab");
    // The sign survives loading. Readers must take the absolute value for the length, here 8
    // bytes, and the sign as the mark of a package unit.
    EXPECT_EQ(t[2].size, -8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t[2].code), 8), "package!");
    EXPECT_STREQ(t[3].name, "prefs.x.xml");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t[3].code), 4), "<x/>");
    EXPECT_EQ(t[4].name, nullptr);
    EXPECT_EQ(t[4].code, nullptr);
    EXPECT_EQ(t[4].size, 0);
  }
  EXPECT_TRUE(sink_.events.empty());
}

TEST_F(PackageTest, DamagedPackagesAreRefusedWithTheirMessage) {
  // With "abc" as data and tail(3, 1, 12, 0) this entry would make a valid package. Most cases
  // below change one number of that package, so the message can be traced to that number.
  const std::string entry = le32(4) + "abcd" + le32(3);  // 12 bytes
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // The messages also show the order of the checks. Two entries in a TOC of 12 bytes fail the
  // count check; three in 24 bytes pass it and fail when the third name is read. The data length
  // 0x7fffffff is a valid positive number, but adding the TOC to it overflows 32 bits, so the sum
  // needs a wider type. INT32_MIN has no positive counterpart in 32 bits, so it cannot simply be
  // negated to get a length.
  const std::vector<Case> cases = {
      {"empty file", "", "Cannot determine magic"},
      {"shorter than the magic", "kv_Stowen", "Cannot determine magic"},
      {"no magic", std::string(100, 'a'), "Invalid magic"},
      {"magic of another version", std::string(16, 'a') + "kv_Stowen-v2", "Invalid magic"},
      {"magic without header", "kv_Stowen-v1", "Cannot seek to beginning of package header"},
      {"negative data length", entry + "abc" + tail(-1, 1, 12, 0), "Invalid package data length"},
      {"negative TOC length", entry + "abc" + tail(3, 1, -12, 0), "Invalid package TOC length"},
      {"negative entry count", entry + "abc" + tail(3, -1, 12, 0), "Invalid package TOC entries"},
      {"more entries than the TOC can hold", entry + "abc" + tail(3, 2, 12, 0),
       "Invalid package TOC entries"},
      {"TOC larger than the file", entry + "abc" + tail(3, 1, 1000, 0), "Package does not fit in file"},
      {"data larger than the file", entry + "abc" + tail(0x7fffffff, 1, 12, 0),
       "Package does not fit in file"},
      {"negative name length", le32(-4) + "abcd" + le32(3) + "abc" + tail(3, 1, 12, 0),
       "Cannot read module name"},
      {"name running past the TOC", le32(40) + "abcd" + le32(3) + "abc" + tail(3, 1, 12, 0),
       "Cannot read module name"},
      {"entries running past the TOC", entry + entry + "abcabc" + tail(6, 3, 24, 0),
       "Cannot read module name"},
      {"sizes running past the data", entry + "ab" + tail(2, 1, 12, 0),
       "Module code runs past the package data"},
      {"smallest size", le32(4) + "abcd" + le32(INT32_MIN) + "abc" + tail(3, 1, 12, 0),
       "Module code runs past the package data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One fixture serves the whole table, so the events of the case before have to go.
    sink_.events.clear();
    EXPECT_FALSE(read(c.bytes).has_value());
    // The loader stops at the first fault and reports it once. The assertion also guards the index
    // below.
    ASSERT_EQ(sink_.events.size(), 1u);
    EXPECT_EQ(sink_.events[0].first, kEventMessage);
    EXPECT_EQ(sink_.events[0].second, std::string(c.message) + "\n");
  }
}

TEST_F(PackageTest, ReadInt32AndReadModuleNameStopAtTheEnd) {
  std::string bytes = le32(6) + "abc";
  std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  EXPECT_EQ(ReadModuleName(f), nullptr);  // 6 bytes promised, 3 present
  // Returns to the start and clears the end-of-file state the failed read left behind.
  std::rewind(f);
  int32_t v = 0;
  EXPECT_EQ(ReadInt32(f, &v), 0);
  EXPECT_EQ(v, 6);
  // After the first number 3 bytes remain, and a number needs 4.
  EXPECT_EQ(ReadInt32(f, &v), -1);
  std::fclose(f);
}

TEST_F(PackageTest, LoadInstallsTheTableAndAFailureKeepsIt) {
  const testsupport::TempDir temp("domivo-package");
  const auto& dir = temp.path();
  const auto good = dir / "good";
  const auto bad = dir / "bad";
  std::ofstream(good, std::ios::binary)
      << "image" << buildPackage({{"prefs.topics.xml", "<topics/>", false}}, 3);
  // 23 characters, so longer than the magic: the loader can read the last 12 bytes and finds them
  // wrong, rather than failing to read them.
  std::ofstream(bad, std::ios::binary) << "image without a package";

  int32_t flag = 0;
  ASSERT_EQ(LoadModulePackage(good.c_str(), &flag), 0) << lastReport();
  EXPECT_EQ(flag, 3);
  // The path form and the packed name meet here: the slash of "prefs/topics.xml" has to become a
  // dot to find the unit "prefs.topics.xml".
  EXPECT_EQ(runtime::bundledFile(runtime::bundledUnitName("prefs/topics.xml")), "<topics/>");
  EXPECT_EQ(runtime::bundledFile("prefs.missing.xml"), std::nullopt);

  // The failures come after a successful load on purpose. A table taken away or half replaced by
  // them would show in the last check.
  EXPECT_EQ(LoadModulePackage(bad.c_str(), &flag), -1);
  EXPECT_EQ(lastReport(), "Invalid magic\n");
  EXPECT_EQ(LoadModulePackage((dir / "absent").c_str(), &flag), -1);
  EXPECT_EQ(lastReport(), "Cannot open archive\n");
  EXPECT_EQ(runtime::bundledFile("prefs.topics.xml"), "<topics/>");
}

TEST_F(PackageTest, PackerReplacesAPackageAlreadyPresent) {
  const std::string image = "image bytes";
  const std::string once = image + buildPackage({{"a", "1", false}}, 1);
  // The length lets the packer cut off the old package before it adds a new one. Here it is 12
  // bytes of TOC (the name "a" padded to 4), 1 of data and 28 of tail, 41 together.
  EXPECT_EQ(packageLengthAtEnd(once), once.size() - image.size());
  // 11 bytes are fewer than the magic alone takes, so the answer is 0 without looking in front of
  // the start.
  EXPECT_EQ(packageLengthAtEnd(image), 0u);
}

// Both kinds of slash count as separators, on any platform. A bare name and a file directly in the
// root both give an empty directory, and a trailing slash is cut off like any other last
// separator.
TEST(ExecutableDirectoryTest, EverythingBeforeTheLastSeparator) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"domivo", ""},
      {"/usr/lib/domivo/domivo", "/usr/lib/domivo"},
      {"/opt/domivo/", "/opt/domivo"},
      {"C:\\svc\\domivo.exe", "C:\\svc"},
      {"/domivo", ""}};
  for (const auto& [path, directory] : cases) EXPECT_EQ(executableDirectory(path), directory) << path;
}

TEST_F(PackageTest, SetupRuntimeSetsPathAndExecutable) {
  const testsupport::TempDir temp("domivo-setup");
  const auto& dir = temp.path();
  for (int32_t flag : {1, 0}) {
    const auto exe = dir / ("exe" + std::to_string(flag));
    // No entries at all: the package is just its 28-byte tail, which is still a valid one.
    std::ofstream(exe, std::ios::binary) << "image" << buildPackage({}, flag);
    // The path is process-wide, so it is set again in each round; otherwise the flag 0 round would
    // find what the round before left.
    runtime::setSysPath({"previous"});
    ASSERT_EQ(SetupRuntime(exe.string()), 0) << lastReport();
    EXPECT_EQ(runtime::sysExecutable(), exe.string());
    // Flag set: the executable's directory alone; flag 0: the path stays and the missing site unit
    // leaves no error behind.
    EXPECT_EQ(runtime::sysPath(),
              flag != 0 ? std::vector<std::string>{dir.string()} : std::vector<std::string>{"previous"});
    EXPECT_FALSE(runtime::errorOccurred());
  }
}

}  // namespace
}  // namespace domivo::host
