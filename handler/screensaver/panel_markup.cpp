#include "handler/screensaver/panel_markup.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <pugixml.hpp>

#include "base/text.h"
#include "handler/screensaver/xml_lookup.h"

namespace domivo::handler::screensaver {
namespace {

// The click handler calls gotoTrafficConfig in the topmost window, so the page that hosts this
// panel has to define it.
constexpr const char* kPhotoOpen =
    "<div id = 'photo' style='position:absolute;overflow:none;height=100%;width=100%;top:0;left:0;border: "
    "1px; "
    "border-style: solid;border-color:green;font-family: verdana;color:limegreen;font-size:8pt; "
    "font-weight:bold; "
    "valign:middle ' onclick='top.gotoTrafficConfig()'>";
// Same style as kPhotoOpen but with an empty click handler, so a picture in the calendar does not
// lead to another page.
constexpr const char* kCalendarPhotoOpen =
    "<div id = 'photo' style='position:absolute;overflow:none;height=100%;width=100%;top:0;left:0;border: "
    "1px; "
    "border-style: solid;border-color:green;font-family: verdana;color:limegreen;font-size:8pt; "
    "font-weight:bold; "
    "valign:middle ' onclick=''>";
constexpr const char* kAlbumOpen =
    "<div style='position:absolute; overflow:none; height=100%; width=100%; top:0; left:0; border: 1px; "
    "border-style: solid;border-color:green;font-family: verdana;color:limegreen;font-size:8pt; "
    "font-weight:bold; "
    "valign:middle ' >";
constexpr const char* kGalleryOpen =
    "<div id='PicFrame' style='position:absolute; overflow:none; height=100%; width=100%; top:0; left:0; "
    "border: "
    "1px; border-style: solid;border-color:green;font-family: verdana;color:limegreen;font-size:8pt; "
    "font-weight:bold; valign:middle '>";
constexpr const char* kGalleryTables =
    "<Table class = 'setupExample' cellSpacing='2' cellPadding='2' border='0' width='100%'> <tr "
    "Height='15px'> "
    "<td > </td>  </tr> <tr> <td>"
    "<center> <Table  class='SetupTitle' cellSpacing='2' cellPadding='2' border='0' top = '0' width='100%' "
    "Height='94%'>";
constexpr const char* kGalleryCaptionRow =
    "<tr class='SetupRow' Height='20px'><td colspan='2'> <b> Select folders from below to include for "
    "playing in "
    "the Photo Player: </b></td></tr>";
constexpr const char* kGalleryClose = "</Table></center></div></td></tr></TABLE>";
constexpr const char* kTrafficVideoOpen =
    "<div id = 'photo' style='position:absolute;overflow:none;height=100%;width=100%;top:0;left:0;border: "
    "1px; "
    "border-style: solid;border-color:green;font-family: verdana;color:limegreen;font-size:8pt; "
    "font-weight:bold; "
    "valign:middle '><center>";
constexpr const char* kTrafficCamOpen =
    "<center><div id = 'photo' "
    "style='position:absolute;overflow:none;height=98%;width=98%;top:0;left:0;border: "
    "1px; border-style: solid;border-color:green;font-family: verdana;color:limegreen;font-size:8pt; "
    "font-weight:bold; valign:middle '>";
constexpr const char* kBookmarksOpen =
    "<div style='background-color:white;'><script>function goto(display, title) { "
    "\tdocument.getElementById('displayareas').innerHTML = display; "
    "document.getElementById('dateDisp').innerHTML = title;}</script>"
    "<table style='border-color:white; border-collapse: collapse; border-width: 1px'>";

// The value is the entry's full path, not its label: labels are shortened for display and two
// folders may share one, while the path tells them apart.
std::string checkBoxCell(const std::string& path) {
  return "<td width='25px'><INPUT type='checkbox' id='chkPicture' value='" + path + "'> </td>";
}

}  // namespace

std::string photoMarkup(const std::string& picture) {
  // The std::string conversion is needed because the operand after it is a literal, and two
  // character pointers cannot be added.
  return std::string(kPhotoOpen) + "<center><font style='font-size: 8pt'><img src='../../" + picture +
         "' width='94%' ></center></div>";
}

std::string calendarPhotoMarkup(const std::string& picture) {
  return std::string(kCalendarPhotoOpen) + "<center><font style='font-size: 8pt'><img src='" + picture +
         "' width='248' height='248' ></center></div>";
}

std::string albumMarkup(const std::string& picture) {
  return std::string(kAlbumOpen) + "<center><br><br><img src='" + picture + "' width='94%' ></center></div>";
}

std::string galleryMarkup(const std::vector<GalleryEntry>& entries) {
  bool hasDefault = false;
  // This has to be known before any row is written, since it decides the class of the first
  // ordinary row. The comparison ignores case, so "Domivo" counts as well, but a joined label such
  // as "trips/domivo" does not.
  for (const GalleryEntry& e : entries) hasDefault = hasDefault || lowerAscii(e.label) == "domivo";
  std::string markup = std::string(kGalleryOpen) + kGalleryTables + kGalleryCaptionRow;
  // The first pass writes just the default folder, so that it heads the list wherever sorting
  // placed it; the later pass skips it and keeps the given order of the others.
  for (const GalleryEntry& e : entries) {
    if (lowerAscii(e.label) != "domivo") continue;
    markup += "<tr class='SetupRowAlt' Height='20px'>" + checkBoxCell(e.path) +
              "<td> <font color='black'> <b> <i> " + e.label +
              " (Default Folder)  </i> </b> </font></td></tr>";
  }
  // The caption row is "SetupRow" and a default row is "SetupRowAlt", so the next row takes the
  // opposite of whichever came last. With a default folder and two others the classes run Alt,
  // SetupRow, Alt, and the three path rows then continue with SetupRow, Alt, SetupRow.
  bool plain = hasDefault;  // the class of the next row: "SetupRow" when true
  // Returns the class for the current row and flips the flag for the following one, so it must be
  // called exactly once per row.
  auto nextClass = [&] {
    const char* cls = plain ? "SetupRow" : "SetupRowAlt";
    plain = !plain;
    return std::string(cls);
  };
  for (const GalleryEntry& e : entries) {
    if (lowerAscii(e.label) == "domivo") continue;
    markup += "<tr class='" + nextClass() + "' Height='20px'>" + checkBoxCell(e.path) +
              "<td> <font color='black'> <b> " + e.label + " </b> </font></td></tr>";
  }
  // Three rows for paths typed by hand follow even when there are no entries. The number ties each
  // check box to its text field: value "2" belongs to "txtPath2".
  for (int n = 1; n <= 3; ++n) {
    std::string number = std::to_string(n);
    markup += "<tr class='" + nextClass() +
              "' Height='20px'><td width='25px'><INPUT type='checkbox' id='chkPath' value='" + number +
              "' > </td><td> <font color='black'> <b> <i> <INPUT type='Text' size='60' id='txtPath" + number +
              "' >  </i> </b> </font></td></tr>";
  }
  return markup + kGalleryClose;
}

std::string frameMarkup(const std::string& src) {
  return "<iframe src='" + src + "' frameBORDER=0 scrolling=yes width='100%' height='100%'></iframe>";
}

std::string mediaPlayerMarkup(const std::string& codebaseUrl, const std::string& size,
                              const std::string& stream) {
  // The size serves as both width and height, so it has to carry its unit, as in "90%". The stream
  // goes into the FileName parameter and playback starts by itself.
  return "<object classid='CLSID:22D6f312-B0F6-11D0-94AB-0080C74C7E95' codebase='" + codebaseUrl +
         "/activex/controls/mplayer/en/nsmp2inf.cab#Version=6,4,7,1112' type='application/x-oleobject' "
         "width='" +
         size + "' height='" + size +
         "'standby='Loading...' class='message' id='MediaPlayer'><param name='autoStart' value='True'>"
         "<PARAM NAME='ShowControls' VALUE='0'><PARAM NAME='ShowDisplay' VALUE='0'>"
         "<PARAM NAME='ShowStatusBar' VALUE='1'><PARAM NAME='FileName' VALUE='" +
         stream + "'></object>";
}

std::string trafficVideoMarkup(const std::string& codebaseUrl, const std::string& stream) {
  return kTrafficVideoOpen + mediaPlayerMarkup(codebaseUrl, "100%", stream) + "</center></div>";
}

std::string cameraQuery(double nowSeconds) {
  static std::atomic<uint64_t> calls{0};
  const uint64_t call = calls.fetch_add(1, std::memory_order_relaxed) + 1;
  return std::to_string(static_cast<long long>(std::floor(nowSeconds * 1000))) + "-" + std::to_string(call);
}

std::string trafficCamMarkup(const std::string& type, const std::string& data, const std::string& codebaseUrl,
                             double nowSeconds) {
  std::string content;
  if (type == "WINDOWS") {
    content = mediaPlayerMarkup(codebaseUrl, "90%", data);
  } else if (type == "REAL") {
    content =
        "<OBJECT ID='RVOCX' CLASSID='clsid:CFCDAA03-8BE4-11CF-B84B-0020AFBBCCFA' WIDTH='240' HEIGHT='240'>"
        "<PARAM NAME='SRC' VALUE='" +
        data +
        "'><PARAM NAME='CONSOLE' VALUE='MOVIE1'><PARAM NAME='CONTROLS' "
        "VALUE='ImageWindow,ControPanel,StatusBar'><PARAM NAME='CENTER' VALUE='TRUE'>"
        "<PARAM NAME='AUTOSTART' VALUE='TRUE'></OBJECT><BR>";
  } else if (type == "IMAGE") {
    content = "<img src='" + data + "?" + cameraQuery(nowSeconds) + "' height='246' width='246'>";
  }
  return kTrafficCamOpen + content + "</center></div></center>";
}

std::string bookmarksMarkup(const std::string& definitionXml) {
  pugi::xml_document doc;
  // Parsing comes first and throws on unreadable text, so no partly built table is ever returned.
  parseXml(doc, definitionXml, "definition file");
  std::string markup = kBookmarksOpen;
  for (pugi::xml_node panel : descendants(doc, "Panel")) {
    markup += "<tr><td colspan='2'>" + childText(panel, "Name") + "</td></tr>";
    for (pugi::xml_node topic : descendants(panel, "Topic")) {
      // Read once and used twice, as the link's target and as its visible text.
      std::string data = childText(topic, "Data");
      markup += "<tr><td>" + childText(topic, "Title") + "</td><td><a href='" + data + "'>" + data +
                "</a></td></tr>";
    }
    // An empty row separates this panel's topics from the next panel's name.
    markup += "<tr><td colspan='2'></td></tr>";
  }
  return markup + "</table></div>";
}

}  // namespace domivo::handler::screensaver
