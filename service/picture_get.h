// Picture files served over plain HTTP GET by the request server.
//
// A request path picks its base directory by prefix, tried in this order:
//   "/photoPanel/"  the members' picture folders below the profiles directory (setting profilesDir);
//                   the rest of the path is %xx-decoded
//   "/userImg/"     defaultImageDir followed directly by "images"; the rest is taken as it is
//   "/weatherImg/"  the same directory as "/userImg/"
// The file is base + "/" + rest. It must be a regular file that lies inside the base directory after
// every symbolic link is resolved; a ".." component, an empty name, or any way out of the base is
// refused like a missing file. Because the profiles directory holds people's home folders,
// "/photoPanel/" serves only picture files (.jpg, .jpeg, .gif, .png in any letter case) that lie, once
// resolved, inside a member's picture folder (<profile>/Pictures, base/confined_path.h), and never a
// name with a hidden component ("/photoPanel/jane/Pictures/.trash/a.jpg", or a link below Pictures
// that leads to one).
//
// Found: the raw reply "HTTP/1.0 200 OK\r\nDate: <HTTP date>\r\n\r\n" followed by the file's bytes
// (no content type, no length: the end of the connection ends the body). Anything else: 403, no body.
// The bytes are not read here: the file is handed over open, for the server to send as the client
// takes it, so a large picture is never held in memory whole.
#pragma once

#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "conf/config.h"

namespace domivo::service {

// The file a GET path names, resolved, or nothing when the path is refused (no prefix, outside its
// base, not a regular file, not a member's picture under "/photoPanel/"). Reads the file system but
// never the file.
std::optional<std::filesystem::path> resolvePicturePath(std::string_view target, const conf::Config& config);

// "%xx" escapes decoded; a "%" not followed by two hexadecimal digits is kept as it is.
std::string decodePercent(std::string_view text);

struct PictureReply {
  int status = 403;                    // 200 or 403
  std::string raw;                     // for 200: status line, Date header and blank line
  std::shared_ptr<std::istream> file;  // for 200: the file, open at its start; its bytes follow raw
};

// The whole answer to a GET of target, with the configuration as it stands now.
PictureReply servePicture(std::string_view target, const conf::Config& config);

}  // namespace domivo::service
