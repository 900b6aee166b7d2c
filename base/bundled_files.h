// The executable's bundled files: the module table the host installs from the package appended to its
// own file, and the lookup through which any layer reads a bundled default file.
//
// A bundled file is a packaged unit whose name is its path below the source root with "/" replaced by
// ".": "prefs/screenSaver.xml" is the unit "prefs.screenSaver.xml", "scripts/FormatDate.pl" is
// "scripts.FormatDate.pl". A service that finds its configured file missing reads the bundled one.
//
// Thread rule: the table is installed once, by the host's main thread before any other thread exists,
// and is read-only afterwards; the table and everything it points at live until the process ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace domivo::runtime {

// One record of the module table. The table ends with an all-zero record.
struct FrozenModule {
  const char* name;           // full dotted name, NUL-terminated
  const unsigned char* code;  // start of the unit's bytes inside the data block; null when size is 0
  int32_t size;               // byte length as stored; negative marks a package unit (length |size|)
};

// Installs the module table (host start-up only).
void setFrozenModules(const FrozenModule* table);
// The installed table, or nullptr when none was installed (tests, tools).
const FrozenModule* frozenModules();
// The record of the unit with exactly this name, or nullptr.
const FrozenModule* findFrozenModule(std::string_view name);

// The unit name of a file given by its path below the source root ("prefs/topics.xml" ->
// "prefs.topics.xml").
std::string bundledUnitName(std::string_view relativePath);
// The bytes of the bundled file with this unit name, or nothing when the executable carries none.
std::optional<std::string> bundledFile(std::string_view unitName);

// The text of the configured file at path; when there is no regular file there, the bundled default
// whose path below the source root is bundledPath ("prefs/topics.xml"). Throws IOError
// "[Errno 2] No such file or directory: 'path'" when there is neither, and IOError when the file
// cannot be read.
std::string readFileOrBundled(const std::string& path, std::string_view bundledPath);

}  // namespace domivo::runtime
