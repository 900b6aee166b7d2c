// Where the picture panels find their pictures: the photo folder of the image directory, the members'
// picture folders under the profiles directory, the album folders and the gallery's folder entries.
//
// Paths use "/" throughout. Folders named by the client (the selected folders of the album topics)
// are used only when they lie inside the profiles directory after symbolic links are resolved; the
// definition file's own folders (a topic's Data) are trusted as the household configured them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace domivo::handler::screensaver {

// A name with the extension ".jpg", ".gif" or ".png"; caseless compares the extension in lower case.
bool isPictureName(std::string_view name, bool caseless);

// "photos/<name>" for each picture file of imageDir + "photos" (extension as written), sorted.
std::vector<std::string> photoPictures(const std::string& imageDir);

// profile + "/Pictures/" for each entry of profilesDir that is a folder not beginning with "." and has
// an existing Pictures folder, sorted.
std::vector<std::string> memberPictureFolders(const std::string& profilesDir);

// One value of the selected folders: flag at the second character, path from the fourth to the one
// before the last. Texts shorter than four characters select nothing.
struct SelectedFolder {
  bool selected = false;
  std::string path;
};
std::vector<SelectedFolder> selectedFoldersOf(const Value& folders);

// The album's candidate pictures for a topic's Data (a folder, or a text beginning with "None" for
// the members' folders) and the client's selected folders.
std::vector<std::string> albumPictures(const std::string& data, const Value& folders,
                                       const std::string& profilesDir);

// The gallery's entries for the configuring topic's Data: sub-folders of every member folder when
// Data begins with "None", else the sub-folders of Data and then its picture files.
std::vector<std::string> galleryEntries(const std::string& data, const std::string& profilesDir);

// The label of a gallery entry: its last path part, or the last two joined by "/" for a folder two
// levels below a member's picture folder.
std::string galleryLabel(const std::string& entry, const std::string& profilesDir);

// The text after the last "/".
std::string baseName(std::string_view path);

// One element chosen at random, every element equally likely. IndexError when there is none.
const std::string& pickRandom(const std::vector<std::string>& choices);

}  // namespace domivo::handler::screensaver
