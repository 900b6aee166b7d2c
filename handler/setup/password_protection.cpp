/*
 * Seals passwords with libsodium's secretbox and turns the result into prefixed text, and opens
 * such text again. Both directions take the key from loadKey, which creates the key file if it
 * does not exist, and both wipe their copy of the key after use. Sealing puts a random nonce in
 * front of the box, so the stored text and the key file together hold all that opening needs.
 */
#include "handler/setup/password_protection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/errors.h"
#include "conf/config.h"

namespace domivo::handler::setup {
namespace {

namespace fs = std::filesystem;

constexpr char kKeyFileName[] = "passwords.key";

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// sodium_init returns 1 when the library is already initialised, so repeated calls pass and just a
// negative result is a failure.
void initSodium() {
  if (sodium_init() < 0) throw RuntimeError("the encryption library could not be initialised");
}

// read may deliver less than asked, so it is repeated until size bytes are in. An interrupted call
// is retried; the end of the file before that point answers false.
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

// The key, read from the key file or, when there is none, made and written to a new one.
Key loadKey() {
  initSodium();
  const std::string path = keyFilePath();
  Key key{};
  // O_EXCL lets exactly one caller create the file. The others get EEXIST and go on to read the
  // key below.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    randombytes_buf(key.data(), key.size());
    // The key is flushed before it is returned, so no password is sealed with a key that failed to
    // reach the file.
    bool ok = writeAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // A partly written file has to go, or later calls would find it in place and wait for the rest
    // of its bytes.
    if (!ok) {
      ::unlink(path.c_str());
      throw IOError("cannot write the password key file " + path);
    }
    return key;
  }
  if (errno != EEXIST)
    throw IOError("cannot create the password key file " + path + ": " + std::strerror(errno));
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IOError("cannot read the password key file " + path + ": " + std::strerror(errno));
  // A key file being written by another first use may still be short: wait for it briefly.
  bool ok = false;
  // 50 attempts with 10 ms between them, so about half a second before the file counts as damaged.
  for (int attempt = 0; attempt < 50 && !ok; ++attempt) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(key.size())) {
      ok = ::lseek(fd, 0, SEEK_SET) == 0 && readAll(fd, key.data(), key.size());
    } else {
      ::usleep(10000);
    }
  }
  ::close(fd);
  if (!ok) throw IOError("the password key file " + path + " is damaged");
  return key;
}

}  // namespace

// "data/store.db" gives "data/passwords.key"; a store path without a directory gives
// "passwords.key" in the working directory.
std::string keyFilePath() {
  fs::path store(conf::current().databaseFile);
  fs::path dir = store.parent_path();
  return (dir.empty() ? fs::path(kKeyFileName) : dir / kKeyFileName).string();
}

bool isProtected(const std::string& stored) { return stored.rfind(kProtectedPrefix, 0) == 0; }

std::string protectPassword(const std::string& plain) {
  Key key = loadKey();
  // The layout is nonce, authentication tag, encrypted text. A password of 10 bytes takes 24 + 16
  // + 10 = 50.
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = sealed.data();
  // The key stays the same between calls, so the nonce must be new for each; the same password
  // sealed twice gives different texts.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key.data());
  sodium_memzero(key.data(), key.size());
  std::string text(sodium_base64_encoded_len(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a closing zero byte, which must not stay in the string: 50 bytes
  // need 69, of which 68 are text.
  text.resize(std::strlen(text.c_str()));
  return kProtectedPrefix + text;
}

std::optional<std::string> unprotectPassword(const std::string& stored) {
  if (!isProtected(stored)) return stored;
  initSodium();
  const std::string text = stored.substr(std::strlen(kProtectedPrefix));
  // Decoded bytes are fewer than their base64 characters, so the text's length is room enough.
  std::vector<unsigned char> sealed(text.size());
  size_t sealedLen = 0;
  // The length test also keeps the two subtractions below from wrapping under zero.
  if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr, &sealedLen, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      sealedLen < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  Key key = loadKey();
  const unsigned char* nonce = sealed.data();
  const size_t boxLen = sealedLen - crypto_secretbox_NONCEBYTES;
  std::string plain(boxLen - crypto_secretbox_MACBYTES, '\0');
  int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                      nonce + crypto_secretbox_NONCEBYTES, boxLen, nonce, key.data());
  sodium_memzero(key.data(), key.size());
  // The box is authenticated, so changed bytes or another key end here and no garbled password is
  // returned.
  if (rc != 0) return std::nullopt;
  return plain;
}

}  // namespace domivo::handler::setup
