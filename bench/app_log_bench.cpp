// The application log's cost per entry (time stamp, lock, write, flush) next to the bare write and
// flush of a line of the same length, the limit underneath.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "applog/app_log.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kText = "info : class   CalendarHandler ; method   getEventsForMonth ;";

void BM_LogWrite(benchmark::State& state) {
  const domivo::testsupport::TempDir temp("app-log-bench");
  const fs::path& dir = temp.path();
  domivo::applog::Log::closeForTesting();
  domivo::applog::Log log(dir.string(), "log.txt");
  for (auto _ : state) log.write(kText);
  domivo::applog::Log::closeForTesting();
}
BENCHMARK(BM_LogWrite);

void BM_BareWriteFlush(benchmark::State& state) {
  const domivo::testsupport::TempDir temp("app-log-bench");
  const fs::path& dir = temp.path();
  FILE* f = std::fopen((dir / "bare.txt").c_str(), "a+");
  const std::string line = "Tue Dec 15 04:00:29 2026 " + kText + "\n";
  for (auto _ : state) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fflush(f);
  }
  std::fclose(f);
}
BENCHMARK(BM_BareWriteFlush);

}  // namespace

BENCHMARK_MAIN();
