// The markup of the picture, media and link panels, exactly as clients expect it. Pure functions of
// their inputs: the builders in screen_saver_handler.cpp (and the calendar's panel entry) gather the
// inputs and call these.
#pragma once

#include <string>
#include <vector>

namespace domivo::handler::screensaver {

// A picture of the photo folder, as the screen-saver shows it ("../../" + picture, relative to the
// client page) and as the calendar's panel shows it (the path as it is, 248 by 248, no click).
std::string photoMarkup(const std::string& picture);
std::string calendarPhotoMarkup(const std::string& picture);

// One album picture by its full local path.
std::string albumMarkup(const std::string& picture);

// The gallery's folder selection form for its entries (labels computed with galleryLabel).
struct GalleryEntry {
  std::string path;
  std::string label;
};
std::string galleryMarkup(const std::vector<GalleryEntry>& entries);

// A frame showing the page at src.
std::string frameMarkup(const std::string& src);

// The media player object for a stream; size is "100%" or "90%".
std::string mediaPlayerMarkup(const std::string& codebaseUrl, const std::string& size,
                              const std::string& stream);

// The live traffic video panel.
std::string trafficVideoMarkup(const std::string& codebaseUrl, const std::string& stream);

// A traffic camera of the kind type ("WINDOWS", "REAL", "IMAGE"; other kinds show nothing) at data.
// An "IMAGE" address carries cameraQuery(nowSeconds), so that it differs at each call.
std::string trafficCamMarkup(const std::string& type, const std::string& data, const std::string& codebaseUrl,
                             double nowSeconds);

// The text after "?" of a camera picture's address, which defeats the caches between the client and
// the camera: the time in whole milliseconds, "-", and a count of the process's calls (from 1). Unique
// per call within a process, even for calls in one millisecond. Any thread.
std::string cameraQuery(double nowSeconds);

// Every panel and topic of a definition file's text with its address. Throws for unreadable XML or a
// topic without Title or Data.
std::string bookmarksMarkup(const std::string& definitionXml);

}  // namespace domivo::handler::screensaver
