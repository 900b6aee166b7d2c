/*
 * Tests the bridge that hands schedule texts to a Perl script in a child process and reads dates
 * from what it prints. run() returns the raw output, from the cache when the same arguments were
 * already answered today; runAll() asks several questions at once, and stampDates() turns
 * 16-character stamps into MM/DD/YYYY texts. Clock, configuration, time limit, bundled files and
 * cache are shared by the whole process, so the fixture prepares them before each test and puts
 * them back afterwards. Tests that need a failing, slow or endless script write a small one to a
 * temporary directory and point the configuration at it.
 */
#include "records/calendar/date_script.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/bundled_files.h"
#include "base/clock.h"
#include "base/errors.h"
#include "conf/config.h"
#include "testing/temp_dir.h"

namespace domivo::records::datescript {
namespace {

using Args = std::vector<std::string>;
using Dates = std::vector<std::string>;

const std::string kScript = std::string(DOMIVO_SOURCE_DIR) + "/scripts/FormatDate.pl";

// 15 December 2026, noon UTC: "today" for every test unless a test moves it.
constexpr double kToday = 1797336000.0;

// Starts from the defaults, so any other setting changed before the call is lost.
void usePerlFile(const std::string& path) {
  conf::Config config = conf::defaults();
  config.perlFile = path;
  conf::replace(config);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class DateScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::setForTesting([] { return kToday; });
    usePerlFile(kScript);
    // An answer left by an earlier test would keep a process from starting and upset the counts of
    // processesStarted().
    clearCache();
  }
  void TearDown() override {
    setRunnerForTesting({});
    setTimeLimitForTesting(0);
    // Detaches the bundled table that the fallback test installs, so later tests find no bundled
    // script.
    runtime::setFrozenModules(nullptr);
    clearCache();
    conf::replace(conf::defaults());
    clock::setForTesting({});
  }
};

// The five arguments are the method, the expression, the base date the recurrence counts from, and
// the start and end bounds.
struct ScriptCase {
  const char* name;
  Args args;
  Dates dates;
};

Dates decemberDays(int first, int last) {
  Dates out;
  for (int d = first; d <= last; ++d) out.push_back((d < 10 ? "12/0" : "12/") + std::to_string(d) + "/2026");
  return out;
}

TEST_F(DateScriptTest, RealScriptAnswersTheSchedulesFamiliesWrite) {
  Dates everyDay = decemberDays(1, 31);
  everyDay.push_back("01/01/2027");  // the end bound is included; callers filter it out
  // The bounds "202612" and "202701" mean 1 December and 1 January, both included. "Every other
  // friday" shows the role of the base: the first Friday from 1 January 2026 is 2 January, and 24
  // steps of 14 days lead to 12/04/2026, then 12/18 and 01/01/2027.
  const std::vector<ScriptCase> cases = {
      {"every day over a month", {"ParseRecur", "every day", "202601", "202612", "202701"}, everyDay},
      {"every tuesday",
       {"ParseDateString", "every tuesday", "202601", "202612", "202701"},
       {"12/01/2026", "12/08/2026", "12/15/2026", "12/22/2026", "12/29/2026"}},
      {"every week on tuesday",
       {"ParseDateString", "Every week on Tuesday", "202601", "202612", "202701"},
       {"12/01/2026", "12/08/2026", "12/15/2026", "12/22/2026", "12/29/2026"}},
      {"two days a week",
       {"ParseDateString", "every monday and wednesday", "202601", "202612", "202701"},
       {"12/02/2026", "12/07/2026", "12/09/2026", "12/14/2026", "12/16/2026", "12/21/2026", "12/23/2026",
        "12/28/2026", "12/30/2026"}},
      {"every other friday counted from the base",
       {"ParseDateString", "every other friday", "202601", "202612", "202701"},
       {"12/04/2026", "12/18/2026", "01/01/2027"}},
      {"1st monday of every month",
       {"ParseDateString", "1st monday of every month", "202601", "202612", "202701"},
       {"12/07/2026"}},
      {"last day of every month",
       {"ParseDateString", "last day of every month", "202601", "202602", "202603"},
       {"02/28/2026"}},
      {"a single date", {"ParseDateString", "12/25/2026", "202601", "202612", "202701"}, {"12/25/2026"}},
      {"a range written with slashes",
       {"ParseDateString", "every day", "202601", "12/20/2026", "12/24/2026"},
       decemberDays(20, 24)},
      {"six-digit bounds are year and month",
       {"ParseRecur", "every day", "200301", "200302", "200303"},
       {"02/01/2003", "02/02/2003", "02/03/2003", "02/04/2003", "02/05/2003", "02/06/2003",
        "02/07/2003", "02/08/2003", "02/09/2003", "02/10/2003", "02/11/2003", "02/12/2003",
        "02/13/2003", "02/14/2003", "02/15/2003", "02/16/2003", "02/17/2003", "02/18/2003",
        "02/19/2003", "02/20/2003", "02/21/2003", "02/22/2003", "02/23/2003", "02/24/2003",
        "02/25/2003", "02/26/2003", "02/27/2003", "02/28/2003", "03/01/2003"}},
      {"a single date is no recurrence", {"ParseRecur", "12/25/2026", "202601", "202612", "202701"}, {}},
      {"nonsense", {"ParseDateString", "whenever it suits", "202601", "202612", "202701"}, {}},
      {"an unknown method", {"Format", "every day", "202601", "202612", "202701"}, {}},
      {"perl options are plain arguments", {"-e", "print 1", "202601", "202612", "202701"}, {}},
  };
  for (const ScriptCase& c : cases) {
    // A text the script cannot read, or an unknown method, gives no dates; it is not an error, so
    // run() does not throw.
    EXPECT_EQ(stampDates(run(c.args)), c.dates) << c.name;
  }
}

TEST_F(DateScriptTest, OneArgumentIsASingleDateRelativeToToday) {
  // With one argument there is no method and no bounds; the answer is a single raw stamp, or empty
  // output when the text is no date.
  const std::string out = run({"12/25/2026"});
  EXPECT_EQ(out, "2026122500:00:00");
  EXPECT_EQ(run({"no date at all"}), "");
}

TEST_F(DateScriptTest, HostileExpressionRunsNothing) {
  testsupport::TempDir dir;
  const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
  // Each fragment would create its own file if a shell or Perl evaluated the text, so an existing
  // file shows which one ran.
  const std::string hostile = "$(touch " + a + "); `touch " + b + "`; system('touch " + c + "'); every day";
  for (const Args& args : {Args{"ParseDateString", hostile, "202601", "202612", "202701"},
                           Args{"ParseRecur", hostile, hostile, hostile, hostile}, Args{hostile}}) {
    EXPECT_EQ(stampDates(run(args)), Dates{});
  }
  for (const std::string& f : {a, b, c}) EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

TEST_F(DateScriptTest, CacheAnswersUntilTodayChanges) {
  const Args args{"ParseDateString", "every tuesday", "202601", "202612", "202701"};
  // The counter runs on across tests, so only differences from this reading mean anything.
  const long before = processesStarted();
  const std::string first = run(args);
  EXPECT_EQ(run(args), first);
  EXPECT_EQ(processesStarted(), before + 1);

  run({"ParseDateString", "every tuesday", "202601", "202701", "202702"});  // other arguments: asked
  EXPECT_EQ(processesStarted(), before + 2);

  // One day later the same question is asked again, because an answer holds only for the day it
  // was given. The output is equal, as the bounds are fixed dates.
  clock::setForTesting([] { return kToday + 86400; });
  EXPECT_EQ(run(args), first);
  EXPECT_EQ(processesStarted(), before + 3);

  clearCache();
  run(args);
  EXPECT_EQ(processesStarted(), before + 4);
}

TEST_F(DateScriptTest, FailureIsNotCached) {
  testsupport::TempDir dir;
  const std::string script = dir.file("fails.pl");
  // Prints a valid stamp before it exits with 3, so the test shows that the exit status decides
  // and the output is dropped.
  writeFile(script, "print '2026121500:00:00'; exit 3;\n");
  usePerlFile(script);
  const long before = processesStarted();
  // Both rounds must throw and both must start a process; a cached failure would leave the count
  // at one.
  for (int i = 0; i < 2; ++i) EXPECT_THROW(run({"ParseRecur", "every day", "1", "2", "3"}), RuntimeError);
  EXPECT_EQ(processesStarted(), before + 2);
}

// Questions asked at once run at the same time: each run below waits until it sees another one
// running, and answers a date only then. A question asked twice runs once; a failure is answered, not
// thrown, and not cached.
TEST_F(DateScriptTest, QuestionsAskedAtOnceRunAtTheSameTimeEachOnce) {
  testsupport::TempDir dir;
  const std::string running = dir.file("running");
  std::filesystem::create_directory(running);
  const std::string script = dir.file("meets.pl");
  // Each process leaves a file named after its process id and looks for a second one up to 500
  // times, 10 ms apart. Run one after another, the first would give up after about 5 seconds and
  // print nothing. The "fails" question exits before it leaves a file, so it cannot stand in for a
  // partner.
  writeFile(
      script,
      "exit 3 if $ARGV[1] eq 'fails';\n"
      "my $dir = '" +
          running +
          "';\n"
          "open(my $f, '>', \"$dir/$$\") or die; close $f;\n"
          "for (1 .. 500) { opendir(my $d, $dir) or die; my @n = grep { !/^\\./ } readdir $d;\n"
          "  if (@n >= 2) { print '2026121500:00:00'; exit 0; } select(undef, undef, undef, 0.01); }\n");
  usePerlFile(script);
  const Args tuesday{"ParseDateString", "every tuesday", "202601", "202612", "202701"};
  const Args friday{"ParseDateString", "every friday", "202601", "202612", "202701"};
  const Args fails{"ParseDateString", "fails", "202601", "202612", "202701"};
  const long before = processesStarted();
  // Four questions but three different ones, so three processes; answers come back in the order of
  // the questions.
  const std::vector<Answer> answers = runAll({tuesday, friday, tuesday, fails});
  ASSERT_EQ(answers.size(), 4u);
  for (size_t i : {0u, 1u, 2u}) {
    EXPECT_EQ(answers[i].output, "2026121500:00:00") << i;
    EXPECT_FALSE(answers[i].failure) << i;
  }
  EXPECT_TRUE(answers[3].failure);
  EXPECT_THROW(std::rethrow_exception(answers[3].failure), RuntimeError);
  EXPECT_EQ(processesStarted(), before + 3);
  // The answers are cached as run() caches them; the failure is asked again.
  EXPECT_EQ(run(friday), "2026121500:00:00");
  // "Every tuesday" comes from the cache and only "fails" starts a process, which makes four.
  EXPECT_EQ(runAll({tuesday, fails})[0].output, "2026121500:00:00");
  EXPECT_EQ(processesStarted(), before + 4);
}

TEST_F(DateScriptTest, TimeLimitKillsASlowScript) {
  testsupport::TempDir dir;
  const std::string script = dir.file("slow.pl");
  const std::string pidFile = dir.file("pid");
  // The script writes its process id to the file named by its argument, then sleeps far beyond the
  // limit, so the test can look for the process afterwards.
  writeFile(script, "open(my $f, '>', $ARGV[0]) or die; print $f $$; close $f; sleep 60;\n");
  usePerlFile(script);
  // Half a second has to be enough for Perl to start and write the id, which is read below.
  setTimeLimitForTesting(0.5);
  try {
    run({pidFile});
    FAIL() << "a script past its time limit must fail";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("time limit"), std::string::npos) << e.what();
  }
  const pid_t pid = std::stoi(readFile(pidFile));
  // Killed and reaped: the process is gone.
  EXPECT_EQ(::kill(pid, 0), -1);
  // Signal 0 still reaches a zombie, so ESRCH shows that the child was also waited for, not merely
  // killed.
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(DateScriptTest, RunawayOutputIsCut) {
  testsupport::TempDir dir;
  const std::string script = dir.file("loud.pl");
  // Each print writes 16,000 bytes and the loop never ends, so run() itself has to stop the script
  // and throw.
  writeFile(script, "print '2026121500:00:00' x 1000 while 1;\n");
  usePerlFile(script);
  EXPECT_THROW(run({"x"}), RuntimeError);
}

TEST_F(DateScriptTest, MissingScriptWithoutBundleIsAnIOError) {
  testsupport::TempDir dir;
  // The new directory is empty, so the path names no file. With no bundled copy either, the
  // failure is an IOError, unlike the RuntimeError of a script that ran and failed.
  usePerlFile(dir.file("FormatDate.pl"));
  EXPECT_THROW(run({"ParseRecur", "every day", "202601", "202612", "202701"}), IOError);
}

TEST_F(DateScriptTest, MissingScriptFallsBackToAPrivateCopyOfTheBundledOne) {
  // The script prints its own path, so the output of run() tells where the copy was put.
  static const char kBundled[] = "print $0;";
  // The size leaves out the closing zero byte of the string: 10 - 1 = 9, stored as -9. The entry
  // with the null name ends the table. Both arrays are static because the table stays installed
  // until TearDown(), after the test body has returned.
  static const runtime::FrozenModule kTable[] = {
      {"scripts.FormatDate.pl", reinterpret_cast<const unsigned char*>(kBundled),
       -static_cast<int32_t>(sizeof kBundled - 1)},
      {nullptr, nullptr, 0},
  };
  runtime::setFrozenModules(kTable);
  testsupport::TempDir dir;
  usePerlFile(dir.file("FormatDate.pl"));

  // The second run below passes another argument, so it is not answered from the cache and really
  // starts the script again.
  const std::string copy = run({"x"});
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(readFile(copy), kBundled);
  struct stat fileInfo {};
  struct stat dirInfo {};
  ASSERT_EQ(::stat(copy.c_str(), &fileInfo), 0);
  ASSERT_EQ(::stat(std::filesystem::path(copy).parent_path().c_str(), &dirInfo), 0);
  // Only the owner may read or write the copy or enter its directory.
  EXPECT_EQ(fileInfo.st_mode & 0777, 0600u);
  EXPECT_EQ(dirInfo.st_mode & 0777, 0700u);
  // The copy is written once and reused.
  EXPECT_EQ(run({"y"}), copy);
}

TEST(StampDatesTest, KeepsWholeStampsOfValidDates) {
  // The output is read in steps of 16 characters, 8 for the date and 8 for the time. A bad stamp
  // is skipped whole and reading goes on at the next step: month 13 drops the first stamp of its
  // case and still yields 12/16/2026.
  const struct {
    const char* output;
    Dates dates;
  } cases[] = {
      {"", {}},
      {"2026121500:00:00", {"12/15/2026"}},
      {"2026121500:00:002027010100:00:00", {"12/15/2026", "01/01/2027"}},
      {"2026131500:00:002026121600:00:00", {"12/16/2026"}},  // month 13
      {"2026023000:00:00", {}},                              // 30 February
      {"2024022900:00:002026022900:00:00", {"02/29/2024"}},  // leap years only
      {"2026120000:00:00", {}},                              // day 0
      {"2026121500:00:002026121600:00", {"12/15/2026"}},     // shorter remainder
      {"2026x21500:00:00 026121500:00:00", {}},              // non-digits
      {"20261215abcdefgh", {"12/15/2026"}},                  // only the date part is read
  };
  for (const auto& c : cases) EXPECT_EQ(stampDates(c.output), c.dates) << c.output;
}

}  // namespace
}  // namespace domivo::records::datescript
