#pragma once
// The bench's one table: a row a figure, each with its reference measured in
// the same run, the ratio of the two and the goal for that ratio.
#include <string>
#include <vector>

struct BenchRow {
  std::string what;       // what was measured, and how
  double figure = 0;
  double reference = 0;
  std::string reference_what;
  std::string unit;       // of figure and reference
  double goal = 0;        // the ratio must not exceed it; 0: shown for comparison only
};

// The ratio figure / reference.
double bench_ratio(const BenchRow& row);
// Prints the rows as a Markdown table.
void print_bench_table(const std::vector<BenchRow>& rows);
