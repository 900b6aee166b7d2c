// Identifier generation (lock, clock, random number, ring check) next to the bare formatting of the
// same 40 hex digits, the limit underneath.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "handler/ident/ident.h"

namespace {

void BM_Generate(benchmark::State& state) {
  domivo::handler::ident::setHostAddressForTesting("192.168.0.7");
  for (auto _ : state) benchmark::DoNotOptimize(domivo::handler::ident::generate());
}
BENCHMARK(BM_Generate)->Threads(1)->Threads(2);

void BM_BareFormat(benchmark::State& state) {
  std::mt19937_64 rand(42);
  char buf[48];
  for (auto _ : state) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    std::snprintf(buf, sizeof buf, "%016llx%s%08llx", static_cast<unsigned long long>(ms), "00c000a800000007",
                  static_cast<unsigned long long>(rand() % 2147483647));
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_BareFormat);

}  // namespace

BENCHMARK_MAIN();
