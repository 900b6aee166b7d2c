// Which files a client may have the service read: a file named by a client is read only when, with
// every symbolic link, "." and ".." resolved, it is a regular file inside one of the folders its use
// allows (the members' picture folders, the upload folder, a configured import folder). The resolved
// path is what the caller then opens, so a name that looks inside but leads elsewhere reads nothing.
//
// Paths use "/". A relative path is taken from the working directory. A root that does not exist
// holds nothing. Nothing here opens a file; everything reads only the file system's names and types.
//
// Threads: every function is pure apart from reading the file system; call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace domivo {

// The folder below the working directory where the web app keeps the files it receives.
inline constexpr std::string_view kUploadFolder = "uploads";

// Whether any component of path begins with "." (a hidden name, ".", "..").
bool hasHiddenPart(const std::filesystem::path& path);

enum class HiddenParts { kAllowed, kRefused };

// The resolved path of the regular file that path names, when it lies inside one of roots (each also
// resolved); nothing otherwise. With HiddenParts::kRefused the part of the resolved path below its
// root must not have a hidden component either.
std::optional<std::filesystem::path> fileInside(const std::filesystem::path& path,
                                                const std::vector<std::filesystem::path>& roots,
                                                HiddenParts hidden = HiddenParts::kAllowed);

// The members' picture folders, resolved: "<entry>/Pictures" for each entry of profilesDir that is a
// folder whose name does not begin with ".", when that Pictures folder exists. Sorted.
std::vector<std::filesystem::path> memberPictureFolders(const std::string& profilesDir);

// The resolved path of a picture file (by its name: ".jpg", ".jpeg", ".gif", ".png", any letter
// case, both as named and as resolved) inside a member's picture folder, with no hidden component
// below that folder; nothing otherwise.
std::optional<std::filesystem::path> memberPicture(const std::filesystem::path& path,
                                                   const std::string& profilesDir);

// Whether the name ends in ".jpg", ".jpeg", ".gif" or ".png", in any letter case.
bool isPictureFileName(const std::filesystem::path& path);

}  // namespace domivo
