/*
 * Lists folders on disk and filters the entries down to pictures or sub-folders for the photo,
 * album and gallery panels. The scans go through entriesOf, which sorts by name and turns read
 * errors into fewer or no entries, so a missing folder gives an empty list instead of an
 * exception. albumPictures merges the topic's own folder or the members' folders with the client's
 * selection, and galleryEntries lists what can be selected. Nothing is cached: each call reads the
 * disk again. pickRandom then takes one element and is the place where an empty list becomes an
 * error.
 */
#include "handler/screensaver/picture_folders.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include "base/errors.h"
#include "base/text.h"

namespace domivo::handler::screensaver {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPictureExtensions[] = {".jpg", ".gif", ".png"};

// Adds a slash only when the folder lacks one, so "/p/" and "/p" both give "/p/a" for the name
// "a".
std::string joinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Entries of a folder, sorted by name so that scans are repeatable; nothing for a folder that cannot
// be read.
struct Entry {
  std::string name;
  bool folder;
  bool file;
};
std::vector<Entry> entriesOf(const std::string& folder) {
  std::vector<Entry> entries;
  std::error_code ec;
  // The error code form does not throw. A failed open skips the loop, and a failed step ends it
  // with the entries gathered so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate code keeps an entry whose type cannot be read from ending the scan; such an entry
    // is neither folder nor file. Both tests follow symbolic links, so a link to a folder counts
    // as a folder.
    std::error_code typeEc;
    entries.push_back(
        {it->path().filename().string(), it->is_directory(typeEc), it->is_regular_file(typeEc)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// Whether path, with symbolic links resolved, is profilesDir itself or below it.
bool insideProfiles(const std::string& path, const std::string& profilesDir) {
  std::error_code ec;
  fs::path base = fs::canonical(profilesDir, ec);
  if (ec) return false;
  fs::path resolved = fs::canonical(path, ec);
  if (ec) return false;
  // Compares whole path parts, not characters: for the base "/data/profiles", the path
  // "/data/profiles2/x" differs at the third part and is refused, although its text begins the
  // same way. The base itself passes.
  auto [baseEnd, unused] = std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
  return baseEnd == base.end();
}

}  // namespace

bool isPictureName(std::string_view name, bool caseless) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  // The extension starts at the last dot and includes it: "a.b.JPG" gives ".JPG", which matches
  // only when caseless is set.
  std::string extension(name.substr(dot));
  if (caseless) extension = lowerAscii(extension);
  return std::find(std::begin(kPictureExtensions), std::end(kPictureExtensions), extension) !=
         std::end(kPictureExtensions);
}

std::vector<std::string> photoPictures(const std::string& imageDir) {
  std::vector<std::string> pictures;
  // No separator is inserted, so imageDir must end with "/".
  for (const Entry& e : entriesOf(imageDir + "photos")) {
    if (isPictureName(e.name, false)) pictures.push_back("photos/" + e.name);
  }
  return pictures;
}

std::vector<std::string> memberPictureFolders(const std::string& profilesDir) {
  std::vector<std::string> folders;
  for (const Entry& e : entriesOf(profilesDir)) {
    if (!e.folder || e.name.starts_with(".")) continue;
    // The trailing slash is part of the result; albumPictures and galleryEntries append entry
    // names to it directly.
    std::string pictures = joinPath(profilesDir, e.name) + "/Pictures/";
    if (isDirectory(pictures)) folders.push_back(pictures);
  }
  return folders;
}

std::vector<SelectedFolder> selectedFoldersOf(const Value& folders) {
  std::vector<SelectedFolder> selected;
  if (!folders.isMap()) return selected;
  for (const auto& entry : *folders.asMap()) {
    if (!entry.second.isString()) continue;
    const std::string& text = entry.second.asString();
    // Guards the subtraction below, which would wrap around for shorter texts. For "(1,/p/a)",
    // eight characters long, the flag is '1' and the path is the four characters from index 3,
    // "/p/a".
    if (text.size() < 4) continue;
    selected.push_back({text[1] == '1', text.substr(3, text.size() - 4)});
  }
  return selected;
}

std::vector<std::string> albumPictures(const std::string& data, const Value& folders,
                                       const std::string& profilesDir) {
  std::vector<SelectedFolder> selected = selectedFoldersOf(folders);
  std::vector<std::string> memberFolders;
  if (data.starts_with("None")) {
    memberFolders = memberPictureFolders(profilesDir);
  } else {
    memberFolders.push_back(data.ends_with("/") ? data : data + "/");
  }

  // Data goes in first as an album folder. When it is a "None" text that names no folder, the
  // directory test in the last loop drops it.
  std::vector<std::string> albumFolders{data};
  std::vector<std::string> candidates;
  for (const std::string& member : memberFolders) {
    // Both sides are lowered before comparing, so a sub-folder "Domivo" is found as the default
    // album while the path kept is the one on disk.
    std::string defaultAlbum = lowerAscii(member + "domivo");
    for (const Entry& e : entriesOf(member)) {
      std::string full = member + e.name;
      if (e.folder) {
        std::string lowered = lowerAscii(full);
        bool named = lowered == defaultAlbum ||
                     std::any_of(selected.begin(), selected.end(),
                                 [&](const SelectedFolder& s) { return lowerAscii(s.path) == lowered; });
        if (named) albumFolders.push_back(full);
      } else if (e.file && isPictureName(e.name, false)) {
        candidates.push_back(full);
      }
    }
  }
  for (const SelectedFolder& s : selected) {
    // The selection comes from the client, so a path is used only if it exists and resolves to a
    // place under profilesDir.
    if (s.selected && isDirectory(s.path) && insideProfiles(s.path, profilesDir))
      albumFolders.push_back(s.path);
  }

  for (const std::string& folder : albumFolders) {
    if (!isDirectory(folder)) continue;
    for (const Entry& e : entriesOf(folder)) {
      if (e.file && isPictureName(e.name, true)) candidates.push_back(joinPath(folder, e.name));
    }
  }
  return candidates;
}

std::vector<std::string> galleryEntries(const std::string& data, const std::string& profilesDir) {
  std::vector<std::string> entries;
  if (data.starts_with("None")) {
    for (const std::string& member : memberPictureFolders(profilesDir)) {
      for (const Entry& e : entriesOf(member)) {
        if (e.folder) entries.push_back(member + e.name);
      }
    }
    return entries;
  }
  // One listing serves both passes, which puts folders before files and keeps each group sorted.
  std::vector<Entry> inData = entriesOf(data);
  for (const Entry& e : inData) {
    if (e.folder) entries.push_back(joinPath(data, e.name));
  }
  for (const Entry& e : inData) {
    if (e.file && isPictureName(e.name, true)) entries.push_back(joinPath(data, e.name));
  }
  return entries;
}

std::string galleryLabel(const std::string& entry, const std::string& profilesDir) {
  std::string last = baseName(entry);
  fs::path relative = fs::path(entry).lexically_relative(fs::path(profilesDir));
  std::vector<std::string> parts;
  for (const fs::path& part : relative) parts.push_back(part.string());
  // With profilesDir "/p", the entry "/p/ann/Pictures/trips/rome" has the four relative parts ann,
  // Pictures, trips, rome and is labelled "trips/rome"; "/p/ann/Pictures/trips" has three and
  // stays "trips". A first part ".." means the entry lies outside profilesDir.
  if (parts.size() == 4 && parts[0] != ".." && parts[1] == "Pictures") return parts[2] + "/" + parts[3];
  return last;
}

std::string baseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

const std::string& pickRandom(const std::vector<std::string>& choices) {
  // Must precede the range below, where size() - 1 would wrap around for an empty list.
  if (choices.empty()) throw IndexError("list index out of range");
  // Seeded once per thread and never shared, so no lock is needed. The returned reference points
  // into choices and lasts no longer than that vector.
  static thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, choices.size() - 1);
  return choices[pick(generator)];
}

}  // namespace domivo::handler::screensaver
