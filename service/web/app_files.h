// The family's web app: the bundled files under web/ served at /app/, and the contact-file upload.
//
// Files: GET "/app/" is web/index.html, GET "/app/<path>" is web/<path>, read from the executable's
// bundled files (the unit "web.<path with / as .>"). A path is served only when every component is a
// plain name (letters, digits, "-", "_", "."; no empty, hidden, "." or ".." component) and the last one
// has a known extension; anything else under /app/ is 404. "/app" alone redirects to "/app/". Every
// method but GET under /app/ is answered 405 (the upload's POST aside). Replies carry a strict
// Content-Security-Policy, nosniff, no referrer, and "Cache-Control: no-cache" with an ETag (a hash of
// the bytes), so a browser revalidates each file and gets 304 while it is unchanged.
//
// Upload: POST "/app/upload" with the raw bytes of a contact file as the body (Content-Type text/csv
// or application/octet-stream; at most kMaxUploadBytes). The bytes are stored under the working
// directory's uploads/ (created 0700) in a new file with a random name (0600), and the reply is 200
// text/plain with its path relative to the working directory ("uploads/<32 hex digits>.csv"), which the
// address book's import opens as it is. Each upload first removes the regular files in uploads/ older
// than one day (by the application clock). A browser request from another origin is refused (403).
//
// Thread rule: both run on the request server's serving thread, one request at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "rpc/http_server.h"

namespace domivo::service::web {

// The policy every reply under /app/ carries.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'self'";

inline constexpr size_t kMaxUploadBytes = 5 * 1024 * 1024;
inline constexpr const char* kUploadFolder = "uploads";
inline constexpr double kUploadLifetimeSeconds = 24 * 60 * 60;

// The answer to a request under "/app" (any method), or nothing when the path is not an app route.
std::optional<rpc::HttpReply> serveAppFile(const rpc::HttpRequest& request);

// The answer to a POST of "/app/upload", or nothing when the request is not an upload.
std::optional<rpc::HttpReply> serveUpload(const rpc::HttpRequest& request);

// The file below web/ that an app path names ("/app/" -> "index.html", "/app/pages/day.js" ->
// "pages/day.js"; a query is ignored), or nothing when the path is refused. Only the path rules: whether
// the file exists is the caller's question.
std::optional<std::string> appFilePath(std::string_view target);

// The content type served for a file name by its extension, or "" for an extension not served.
std::string appContentType(std::string_view fileName);

// Removes the regular files directly in folder whose last change is more than maxAgeSeconds before
// now; answers how many it removed. Other entries (folders, links) are left alone.
int removeOldFiles(const std::string& folder, double now, double maxAgeSeconds);

}  // namespace domivo::service::web
