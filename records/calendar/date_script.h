// The date script: the Perl program (configuration value perlFile) that turns free-form date
// expressions into dates. It runs as its own process with an argument vector, never through a shell,
// under a time limit, and its answers are cached. Several questions can be asked at once (runAll).
//
// Output contract: the concatenation of 16-character stamps whose first eight characters are the
// date as year, month, day ("2026121500:00:00").
//
// Thread rule: safe to call from any thread; the cache has its own lock.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace domivo::records::datescript {

// Runs the script with these arguments and answers its standard output. The answer is cached by the
// arguments and today's date, so an expression that depends on today is asked again the next day.
// Throws (IOError, RuntimeError) when the script cannot be started, fails, or outlives its time limit
// (it is killed); a failure is not cached.
std::string run(const std::vector<std::string>& args);

// One question's outcome from runAll: the script's output, or the failure the run ended in.
struct Answer {
  std::string output;
  std::exception_ptr failure;  // nullptr: the run succeeded
};

// Asks every question as run() does and answers their outcomes in the same order. The questions
// not cached yet run at the same time, one process each (at most kParallelRuns at once; a question
// asked twice runs once), so a view that needs several waits about as long as for one. The caller
// may hold the store lock: the runs take no lock but the cache's. A test runner is called for the
// questions one after the other, on the calling thread. Failures are answered, not thrown, and not
// cached.
constexpr size_t kParallelRuns = 8;
std::vector<Answer> runAll(const std::vector<std::vector<std::string>>& questions);

// The dates (MM/DD/YYYY) of the whole 16-character stamps in output whose first eight characters are a
// valid date; a shorter remainder and any stamp that is not a date are skipped.
std::vector<std::string> stampDates(const std::string& output);

// For tests and benchmarks: forgets every cached answer / counts the processes started so far (the
// cache misses; with a test runner in place, its calls).
void clearCache();
long processesStarted();

// For tests: replaces the process start (what a cache miss runs) by runner; an empty function
// restores the real script. The cache stays in front of it.
using Runner = std::function<std::string(const std::vector<std::string>& args)>;
void setRunnerForTesting(Runner runner);

// For tests: the time limit of one script run in seconds (5 by default); zero or less restores it.
void setTimeLimitForTesting(double seconds);

}  // namespace domivo::records::datescript
