// The Reflex plug-in on a generated database of 50 000 records, in records
// per second; `--write FILE` writes it for other readers to time.
#include "builder.hpp"
#include "common/record_bench.hpp"

namespace {

using sfbench::Bytes;

constexpr size_t kRecords = 50000;

Bytes MakeDatabase(const std::string& /*kind*/) {
  static const char* const kNames[] = {"Alice", "Bob", "Carol", "Dmitri", "Eve", "Farida", "Gustav", "Hana"};
  rxtest::Database d;
  d.fields = {{"Name", rxtest::kText, 0, 0, 12},
              {"Amount", rxtest::kNumber, 0x23, 2, 12},
              {"Born", rxtest::kDate, '1', 0, 10},
              {"Count", rxtest::kInteger, 0, 0, 6}};
  d.dataExponent = 5;  // 32 KB blocks: 816 records each, within the 100 blocks a file has
  d.records.reserve(kRecords);
  for (size_t i = 0; i < kRecords; ++i) {
    d.records.push_back({rxtest::Inline(kNames[i % 8]), rxtest::Double(static_cast<double>(i) / 100.0),
                         rxtest::Word(static_cast<uint16_t>(i % 7 == 0 ? 0 : 30000 + i % 9000)),
                         rxtest::Word(static_cast<uint16_t>(i % 30000))});
  }
  return d.Write();
}

}  // namespace

int main(int argc, char** argv) {
  static const sfbench::RecordTable table{REFLEX_PLUGIN, 1209, "bench.rxd", kRecords, MakeDatabase};
  sfbench::AddRecordBenchmarks(table);
  return sfbench::MainByKind(argc, argv, MakeDatabase);
}
