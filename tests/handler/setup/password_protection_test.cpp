#include "handler/setup/password_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testing/store_fixture.h"

namespace domivo::handler::setup {
namespace {

namespace fs = std::filesystem;

// The key file lives beside the store file, in the test's own folder.
class PasswordProtectionTest : public testsupport::StoreFileTest {
 protected:
  const fs::path dir_ = dir();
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

  fs::remove(keyFilePath());  // a new key: the old value was sealed with another
  EXPECT_EQ(unprotectPassword(stored), std::nullopt);
}

}  // namespace
}  // namespace domivo::handler::setup
