#include "records/setup/password_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "records/setup/setup_page_list_obj.h"
#include "testing/records_fixture.h"
#include "testing/scratch_store.h"

namespace domivo::records {
namespace {

namespace fs = std::filesystem;

// The key file lives beside the store file, in the test's own folder.
class PasswordProtectionTest : public testsupport::RecordsTest {
 protected:
  testsupport::StoreLock lock_;  // what a request holds while it seals or opens a password
  const fs::path dir_ = dir();

  std::string keyBytes() const {
    std::ifstream in(keyFilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void putBack(const std::string& bytes) const {
    std::ofstream(keyFilePath(), std::ios::binary) << bytes;
    fs::permissions(keyFilePath(), fs::perms::owner_read | fs::perms::owner_write);
  }
  // The application log's lines about the key file, the path left out.
  std::vector<std::string> keyLines() const {
    std::vector<std::string> out;
    for (std::string line : logTexts()) {
      if (line.rfind("error : password key ;", 0) != 0) continue;
      size_t at = line.find(keyFilePath());
      if (at != std::string::npos) line.erase(at - 1, keyFilePath().size() + 1);
      out.push_back(line.substr(line.find("the password key file")));
    }
    return out;
  }
};

TEST_F(PasswordProtectionTest, RoundTripWithPrivateKeyFileBesideTheStore) {
  for (const std::string& plain :
       {std::string("s3cret"), std::string(""), std::string("p\xc3\xa4ss word:")}) {
    std::string stored = protectPassword(plain);
    EXPECT_TRUE(isProtected(stored));
    EXPECT_EQ(stored.find(plain.empty() ? "\x01" : plain), std::string::npos);
    EXPECT_EQ(unprotectPassword(stored), plain);
  }
  EXPECT_NE(protectPassword("same"), protectPassword("same"));  // a fresh nonce each time

  struct stat st {};
  ASSERT_EQ(::stat(keyFilePath().c_str(), &st), 0);
  EXPECT_EQ(keyFilePath(), (dir_ / "passwords.key").string());
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PasswordProtectionTest, UnprefixedValueIsTakenAsItIs) {
  EXPECT_EQ(unprotectPassword("plain old"), "plain old");
  EXPECT_FALSE(fs::exists(keyFilePath()));  // reading an old value makes no key
}

TEST_F(PasswordProtectionTest, DamagedOrForeignValuesDoNotOpen) {
  std::string stored = protectPassword("abc");
  std::string tampered = stored;
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(unprotectPassword(tampered), std::nullopt);
  EXPECT_EQ(unprotectPassword(std::string(kProtectedPrefix) + "!!notbase64"), std::nullopt);

  const std::string oldKey = keyBytes();
  fs::remove(keyFilePath());
  protectPassword("new");  // a new key: the old value was sealed with another
  EXPECT_NE(keyBytes(), oldKey);
  EXPECT_EQ(unprotectPassword(stored), std::nullopt);
}

// Opening never makes a key: a sealed value whose key file is gone stays unopened, the log says why,
// and the value opens again once the key file is put back.
TEST_F(PasswordProtectionTest, OpeningWithTheKeyFileMissingMakesNoKeyAndSaysWhy) {
  const std::string stored = protectPassword("Kp-9x!");
  const std::string key = keyBytes();
  fs::remove(keyFilePath());

  for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(unprotectPassword(stored), std::nullopt);
  EXPECT_FALSE(fs::exists(keyFilePath()));
  const std::string missing =
      "the password key file is missing: the stored passwords cannot be opened and "
      "must be entered again (or the key file put back)";
  EXPECT_EQ(keyLines(), std::vector<std::string>(2, missing));

  putBack(key);
  EXPECT_EQ(unprotectPassword(stored), "Kp-9x!");
}

// Sealing with no key file makes one; the log speaks of a lost key only when the store holds values
// sealed with it (wherever the set-up pages and the registration keep them).
TEST_F(PasswordProtectionTest, SealingWithTheKeyFileMissingSaysWhenSealedValuesAreLost) {
  const std::string sealed = protectPassword("old");
  fs::remove(keyFilePath());
  auto page = std::make_shared<records::SetupPageListObj>();
  page->addPageDetail("reminders", Value::newMap({{"Ann", Value::newMap({{"smtppassw", sealed}})}}));
  struct Case {
    const char* what;
    std::string key;
    Value value;
    bool lost;
  };
  const Case cases[] = {
      {"nothing sealed", "regPassword", Value("plain old"), false},
      {"a sealed root text", "regPassword", Value(sealed), true},
      {"a sealed row of a root map", "Settings",
       Value::newMap({{"ann", Value::newMap({{"smtppassw", sealed}})}}), true},
      {"a sealed row of a page detail", "Setup", Value(page), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::seedRootKeys({{c.key, c.value}});
    EXPECT_EQ(storeHoldsSealedValue(), c.lost);
    const size_t before = keyLines().size();
    const std::string now = protectPassword("entered again");
    EXPECT_EQ(unprotectPassword(now), "entered again");
    const std::vector<std::string> lines = keyLines();
    ASSERT_EQ(lines.size(), before + (c.lost ? 1 : 0));
    if (c.lost) {
      EXPECT_EQ(lines.back(),
                "the password key file was missing: a new key is made for the password entered now; the "
                "passwords sealed with the lost key must be entered again");
    }
    fs::remove(keyFilePath());
    testsupport::seedRootKeys({{c.key, Value("")}});
  }
}

TEST_F(PasswordProtectionTest, StoredFormOfASentPassword) {
  const std::string sealed = protectPassword("x");
  EXPECT_EQ(storedPassword(Value(sealed)), Value(sealed));  // never sealed twice
  EXPECT_EQ(storedPassword(Value("")), Value(""));          // nothing to seal
  EXPECT_EQ(storedPassword(Value(7)), Value(7));
  const Value fresh = storedPassword(Value("typed"));
  ASSERT_TRUE(isProtected(fresh.asString()));
  EXPECT_EQ(unprotectPassword(fresh.asString()), "typed");
}

}  // namespace
}  // namespace domivo::records
