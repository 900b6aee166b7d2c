/*
 * Fills a buffer from libsodium's generator, encodes it as text and wipes the buffer, starting the
 * library first.
 */
#include "records/setup/random_text.h"

#include <sodium.h>

#include <vector>

#include "base/errors.h"

namespace domivo::records {

void ensureSodium() {
  if (sodium_init() < 0) throw RuntimeError("the encryption library could not be initialised");
}

std::string randomUrlSafeText(size_t bytes) {
  ensureSodium();
  std::vector<unsigned char> random(bytes);
  randombytes_buf(random.data(), random.size());
  // The length counts the terminating NUL: 16 bytes encode to 22 characters, so text starts at 23
  // and is cut to 22 below.
  std::string text(sodium_base64_encoded_len(random.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(text.data(), text.size(), random.data(), random.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  text.resize(text.size() - 1);  // the terminating NUL
  sodium_memzero(random.data(), random.size());
  return text;
}

}  // namespace domivo::records
