// The delimited-text reader on a row whose quoted cell runs over many lines (each continuation line is
// five bytes, so 200,000 lines are 1 MB). The figures to compare:
//   BM_ContinuationLines/N  one row of N continuation lines through CsvParser::nextrow
//   BM_PlainRows/N          N one-line rows of the same size (the reader's cost per line)
//   BM_ReadLinesOnly/N      the same file read line by line with nothing parsed (the limit below both)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "applog/app_log.h"
#include "handler/addressbook/csv_parser.h"
#include "testing/temp_dir.h"

namespace {

namespace addressbook = domivo::handler::addressbook;

class Files {
 public:
  Files() { domivo::applog::Log(dir_.path().string(), "log.txt"); }
  ~Files() { domivo::applog::Log::closeForTesting(); }

  // "a,\"start", then lines continuation lines of "abcd", then "end\",b": one row of three cells.
  std::string continued(int lines) {
    std::string path = dir_.file("continued" + std::to_string(lines) + ".csv");
    std::ofstream out(path, std::ios::binary);
    out << "a,\"start\n";
    for (int i = 0; i < lines; ++i) out << "abcd\n";
    out << "end\",b\n";
    return path;
  }

  // lines rows of "ab,c".
  std::string plain(int lines) {
    std::string path = dir_.file("plain" + std::to_string(lines) + ".csv");
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < lines; ++i) out << "ab,c\n";
    return path;
  }

 private:
  domivo::testsupport::TempDir dir_{"domivo-csv-bench"};
};

void BM_ContinuationLines(benchmark::State& state) {
  Files files;
  const std::string path = files.continued(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    addressbook::CsvParser parser;
    parser.opencsv(path);
    auto row = parser.nextrow();
    if (!row || row->size() != 3) state.SkipWithError("not one row of three cells");
    benchmark::DoNotOptimize(row);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ContinuationLines)->Arg(1000)->Arg(120000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_PlainRows(benchmark::State& state) {
  Files files;
  const std::string path = files.plain(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    addressbook::CsvParser parser;
    parser.opencsv(path);
    long rows = 0;
    while (parser.nextrow()) ++rows;
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainRows)->Arg(120000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ReadLinesOnly(benchmark::State& state) {
  Files files;
  const std::string path = files.continued(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string line;
    long lines = 0;
    for (int c = getc_unlocked(f); c != EOF; c = getc_unlocked(f)) {
      line += static_cast<char>(c);
      if (c == '\n') {
        ++lines;
        line.clear();
      }
    }
    std::fclose(f);
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadLinesOnly)->Arg(120000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
