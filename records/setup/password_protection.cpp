#include "records/setup/password_protection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "applog/app_log.h"
#include "base/errors.h"
#include "conf/config.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/setup/setup_page_list_obj.h"

namespace domivo::records {
namespace {

namespace fs = std::filesystem;

constexpr char kKeyFileName[] = "passwords.key";

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

void initSodium() {
  if (sodium_init() < 0) throw RuntimeError("the encryption library could not be initialised");
}

bool readAll(int fd, unsigned char* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const unsigned char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Application log lines about the key file (never the key or a password).
constexpr char kKeyMissingLine[] =
    "error : password key ; the password key file %s is missing: the stored passwords cannot be opened "
    "and must be entered again (or the key file put back)";
constexpr char kNewKeyLine[] =
    "error : password key ; the password key file %s was missing: a new key is made for the password "
    "entered now; the passwords sealed with the lost key must be entered again";

void logKeyLine(const char* layout, const std::string& path) {
  std::string line(layout);
  line.replace(line.find("%s"), 2, path);
  applog::Log().write(line);
}

// The key of an existing key file, or nothing when there is no key file. Throws IOError when the file
// cannot be read or is damaged.
std::optional<Key> readKey(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw IOError("cannot read the password key file " + path + ": " + std::strerror(errno));
  }
  Key key{};
  // A key file being written by another first use may still be short: wait for it briefly.
  bool ok = false;
  for (int attempt = 0; attempt < 50 && !ok; ++attempt) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(key.size())) {
      ok = ::lseek(fd, 0, SEEK_SET) == 0 && readAll(fd, key.data(), key.size());
    } else {
      ::usleep(10000);
    }
  }
  ::close(fd);
  if (!ok) {
    sodium_memzero(key.data(), key.size());
    throw IOError("the password key file " + path + " is damaged");
  }
  return key;
}

// The key for sealing: the key file's, or a new one written to a new key file. Another first use
// that wins the race to create the file decides the key.
Key sealingKey() REQUIRES(odb::storeMutex()) {
  const std::string path = keyFilePath();
  if (std::optional<Key> key = readKey(path)) return *key;
  // Looked for before the new key exists, so the line tells a lost key from a first use.
  const bool orphans = storeHoldsSealedValue();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) {
      if (std::optional<Key> key = readKey(path)) return *key;
    }
    throw IOError("cannot create the password key file " + path + ": " + std::strerror(errno));
  }
  Key key{};
  randombytes_buf(key.data(), key.size());
  bool ok = writeAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(path.c_str());
    throw IOError("cannot write the password key file " + path);
  }
  if (orphans) logKeyLine(kNewKeyLine, path);
  return key;
}

// Whether v, or a text inside its lists and maps, is sealed. Records inside are not entered: no
// password is kept in a record other than the page store.
bool holdsSealed(const Value& v) {
  if (v.isString()) return isProtected(v.asString());
  if (v.isList()) {
    for (const Value& item : *v.asList()) {
      if (holdsSealed(item)) return true;
    }
  } else if (v.isMap()) {
    for (const auto& entry : *v.asMap()) {
      if (holdsSealed(entry.second)) return true;
    }
  }
  return false;
}

}  // namespace

std::string keyFilePath() {
  fs::path store(conf::current().databaseFile);
  fs::path dir = store.parent_path();
  return (dir.empty() ? fs::path(kKeyFileName) : dir / kKeyFileName).string();
}

bool isProtected(const std::string& stored) { return stored.rfind(kProtectedPrefix, 0) == 0; }

bool storeHoldsSealedValue() {
  std::shared_ptr<PersistentMap> root;
  try {
    root = odb::storeRoot();
  } catch (const std::exception&) {
    return true;  // the store cannot be read: it may hold some
  }
  for (const std::string& name : root->keys()) {
    const Value& v = root->getItem(name);
    if (v.isRecord()) {
      const RecordPtr& record = v.asRecord();
      if (record->className() != records::SetupPageListObj::kClassName) continue;
      for (const auto& field : record->fields()) {
        if (holdsSealed(field.second)) return true;
      }
    } else if (holdsSealed(v)) {
      return true;
    }
  }
  return false;
}

Value storedPassword(const Value& sent) {
  if (!sent.isString()) return sent;
  const std::string& text = sent.asString();
  if (text.empty() || isProtected(text)) return sent;
  return Value(protectPassword(text));
}

std::string protectPassword(const std::string& plain) {
  initSodium();
  Key key = sealingKey();
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key.data());
  sodium_memzero(key.data(), key.size());
  std::string text(sodium_base64_encoded_len(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return kProtectedPrefix + text;
}

std::optional<std::string> unprotectPassword(const std::string& stored) {
  if (!isProtected(stored)) return stored;
  initSodium();
  const std::string text = stored.substr(std::strlen(kProtectedPrefix));
  std::vector<unsigned char> sealed(text.size());
  size_t sealedLen = 0;
  if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr, &sealedLen, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      sealedLen < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  const std::string path = keyFilePath();
  std::optional<Key> found = readKey(path);
  if (!found) {
    logKeyLine(kKeyMissingLine, path);
    return std::nullopt;
  }
  Key& key = *found;
  const unsigned char* nonce = sealed.data();
  const size_t boxLen = sealedLen - crypto_secretbox_NONCEBYTES;
  std::string plain(boxLen - crypto_secretbox_MACBYTES, '\0');
  int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                      nonce + crypto_secretbox_NONCEBYTES, boxLen, nonce, key.data());
  sodium_memzero(key.data(), key.size());
  if (rc != 0) return std::nullopt;
  return plain;
}

}  // namespace domivo::records
