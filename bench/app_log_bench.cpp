// The application log's cost per entry (time stamp, lock, write, flush) next to the bare write and
// flush of a line of the same length, the limit underneath.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "applog/app_log.h"

namespace {

namespace fs = std::filesystem;

const std::string kText = "info : class   CalendarHandler ; method   getEventsForMonth ;";

fs::path benchDir() {
  fs::path dir = fs::temp_directory_path() / ("app_log_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

void BM_LogWrite(benchmark::State& state) {
  const fs::path dir = benchDir();
  domivo::applog::Log::closeForTesting();
  domivo::applog::Log log(dir.string(), "log.txt");
  for (auto _ : state) log.write(kText);
  domivo::applog::Log::closeForTesting();
  fs::remove_all(dir);
}
BENCHMARK(BM_LogWrite);

void BM_BareWriteFlush(benchmark::State& state) {
  const fs::path dir = benchDir();
  FILE* f = std::fopen((dir / "bare.txt").c_str(), "a+");
  const std::string line = "Tue Dec 15 04:00:29 2026 " + kText + "\n";
  for (auto _ : state) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fflush(f);
  }
  std::fclose(f);
  fs::remove_all(dir);
}
BENCHMARK(BM_BareWriteFlush);

}  // namespace

BENCHMARK_MAIN();
