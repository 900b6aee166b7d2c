/*
 * Checks the log through the bytes it leaves on disk: each test opens a Log on a temporary
 * directory, writes through it and compares the file with a text built from a fixed time stamp.
 * The open file is shared by the Log objects of the process, so the fixture closes it before and
 * after each test. The tests cover entry layouts, the choice of file and directory, the size limit
 * at opening, failures and threads.
 */
#include "applog/app_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/errors.h"
#include "testing/temp_dir.h"

namespace domivo::applog {
namespace {

namespace fs = std::filesystem;

// 2026-12-05 04:00:29 UTC: a one-digit day shows the blank padding of the layout.
constexpr double kNow = 1796443229.25;
// kNow as the log prints it in UTC, with the quarter second dropped. It is 24 characters long,
// which the thread test relies on.
constexpr const char* kStamp = "Sat Dec  5 04:00:29 2026";

// A file that cannot be opened reads as "", so a missing log and an empty one look the same here.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class AppLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    // With the clock fixed, expected entries can be compared byte for byte.
    clock::setForTesting([] { return kNow; });
    Log::closeForTesting();
  }
  void TearDown() override {
    Log::closeForTesting();
    clock::setForTesting(nullptr);
  }
  // Must stay declared before dir_, which is initialised from it.
  testsupport::TempDir tempDir_{"app-log-test"};
  const fs::path dir_ = tempDir_.path();
};

TEST_F(AppLogTest, EntryLayouts) {
  struct Case {
    void (Log::*op)(std::string_view);
    std::string text;
    std::string want;
  };
  const std::string s = kStamp;
  // put adds no line end and writes nothing for an empty text, while write still stamps an empty
  // one. checkpt puts the stamp in twice.
  const Case cases[] = {
      {&Log::write, "info : Calendar.SaveEvent", s + " info : Calendar.SaveEvent\n"},
      {&Log::write, "", s + " \n"},
      {&Log::put, "free text", s + " free text"},
      {&Log::put, "", ""},
      {&Log::checkpt, "here", s + " " + s + ": here\n"},
  };
  for (const Case& c : cases) {
    // Without the close, the next Log would attach to the file already open instead of creating
    // log.txt anew.
    Log::closeForTesting();
    fs::remove(dir_ / "log.txt");
    Log log(dir_.string(), "log.txt");
    (log.*c.op)(c.text);
    EXPECT_EQ(readAll(dir_ / "log.txt"), c.want) << c.text;
  }
}

// An existing log of at most 64 KiB is appended to; one byte more and it is emptied at opening.
TEST_F(AppLogTest, SizeRuleAtOpening) {
  struct Case {
    size_t size;
    bool kept;
  };
  for (const Case c : {Case{0, true}, Case{65535, true}, Case{65536, true}, Case{65537, false}}) {
    Log::closeForTesting();
    const std::string old(c.size, 'x');
    // The temporary stream is closed at the end of the statement, so all the bytes are on disk
    // before the Log looks at the size.
    std::ofstream(dir_ / "app.txt", std::ios::binary) << old;
    Log log(dir_.string(), "app.txt");
    log.write("new");
    const std::string want = (c.kept ? old : std::string()) + kStamp + " new\n";
    EXPECT_EQ(readAll(dir_ / "app.txt"), want) << c.size;
  }
}

TEST_F(AppLogTest, FileNameFallsBackToLogTxtWhenTheNamedFileDoesNotExist) {
  Log log(dir_.string(), "absent.txt");
  log.write("a");
  EXPECT_FALSE(fs::exists(dir_ / "absent.txt"));
  EXPECT_EQ(readAll(dir_ / "log.txt"), std::string(kStamp) + " a\n");
}

TEST_F(AppLogTest, MissingDirectoryFallsBackToTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  {
    Log log((dir_ / "no" / "such" / "dir").string(), "log.txt");
    log.write("cwd");
    // Compared with current_path() and not dir_, because a symbolic link in the temporary path
    // would make the two spellings differ.
    EXPECT_EQ(fs::path(log.path()).parent_path(), fs::current_path());
  }
  fs::current_path(before);
  EXPECT_EQ(readAll(dir_ / "log.txt"), std::string(kStamp) + " cwd\n");
}

TEST_F(AppLogTest, LaterHandlesAttachToTheFirstFileWhateverTheirArguments) {
  fs::create_directories(dir_ / "other");
  Log first(dir_.string(), "log.txt");
  Log second((dir_ / "other").string(), "log.txt");
  Log third;
  EXPECT_EQ(first.get_id(), second.get_id());
  EXPECT_EQ(first.get_id(), third.get_id());
  first.write("1");
  second.put("2");
  third.write();
  EXPECT_FALSE(fs::exists(dir_ / "other" / "log.txt"));
  const std::string s = kStamp;
  // put ends no line, so the stamp of the third handle follows the "2" directly.
  EXPECT_EQ(readAll(dir_ / "log.txt"), s + " 1\n" + s + " 2" + s + " \n");
}

TEST_F(AppLogTest, OpenFailureMakesTheConstructionFail) {
  fs::create_directories(dir_ / "log.txt");  // a directory where the file should be
  EXPECT_THROW(Log(dir_.string(), "log.txt"), IOError);
  // Nothing was kept open: the next construction opens anew.
  fs::remove(dir_ / "log.txt");
  Log log(dir_.string(), "log.txt");
  log.write("ok");
  EXPECT_EQ(readAll(dir_ / "log.txt"), std::string(kStamp) + " ok\n");
}

// Write errors reach the caller: /dev/full takes the open but refuses every write.
TEST_F(AppLogTest, WriteErrorsReachTheCaller) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Log log("/dev", "full");
  EXPECT_EQ(log.path(), "/dev/full");
  EXPECT_THROW(log.write("lost"), IOError);
  EXPECT_THROW(log.checkpt("lost"), IOError);
}

// Entries from many threads never interleave inside a line.
TEST_F(AppLogTest, ConcurrentEntriesStayWhole) {
  // Opens the file in dir_ first, since the Logs in the threads name no directory.
  Log opener(dir_.string(), "log.txt");
  constexpr int kThreads = 4;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      Log log;  // attaches to the open file
      const std::string text(100, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) log.write(text);
    });
  }
  for (auto& th : threads) th.join();
  std::istringstream in(readAll(dir_ / "log.txt"));
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    // 24 characters of stamp, a blank and 100 letters make 125. It has to be an ASSERT, as the
    // next line reads from position 25.
    ASSERT_EQ(line.size(), 24u + 1 + 100) << line;
    EXPECT_EQ(line.substr(25), std::string(100, line[25]));
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace domivo::applog
