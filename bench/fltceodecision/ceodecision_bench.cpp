// The CEO Decision Base plug-in on a generated file of 50 000 records, in
// records per second; `--write FILE` writes it for other readers to time.
#include "builder.hpp"
#include "common/record_bench.hpp"

namespace {

using sfbench::Bytes;

constexpr size_t kRecords = 50000;

Bytes MakeDatabase(const std::string& /*kind*/) {
  static const char* const kNames[] = {"Alice", "Bob", "Carol", "Dmitri", "Eve", "Farida", "Gustav", "Hana"};
  dbtest::Database d;
  d.fields = {{"Name", dbtest::kText, 0, 12, 0, 12},
              {"Amount", dbtest::kNumberType, dbtest::kNumber, 20, 2, 14},
              {"Price", dbtest::kNumberType, dbtest::kMoney, 20, 2, 10},
              {"Rate", dbtest::kNumberType, dbtest::kCompact, 10, 3, 10}};
  d.records.reserve(kRecords);
  for (size_t i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i * 37 % 100000000);
    d.records.push_back({dbtest::Text(kNames[i % 8]), dbtest::Decimal(n, "25"), dbtest::Decimal(n.substr(0, 4), "5"),
                         dbtest::Compact(2, n)});
  }
  return d.Write();
}

}  // namespace

int main(int argc, char** argv) {
  static const sfbench::RecordTable table{CEODECISION_PLUGIN, 1219, "bench.dcb", kRecords, MakeDatabase};
  sfbench::AddRecordBenchmarks(table);
  return sfbench::MainByKind(argc, argv, MakeDatabase);
}
