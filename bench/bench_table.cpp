/*
 * Formats the rows as Markdown on standard output, working out each ratio and verdict as it
 * prints.
 */
#include "bench/bench_table.h"

#include <cstdio>

double bench_ratio(const BenchRow& row) { return row.reference > 0 ? row.figure / row.reference : 0; }

static std::string number(double value, const std::string& unit) {
  char text[64];
  // Keeps about three significant digits: 123.4 prints as 123, 12.34 as 12.3.
  snprintf(text, sizeof text, value >= 100 ? "%.0f %s" : value >= 10 ? "%.1f %s" : "%.3g %s", value,
           unit.c_str());
  return text;
}

void print_bench_table(const std::vector<BenchRow>& rows) {
  printf("| measured | figure | reference | ratio | goal | met |\n");
  printf("|---|---:|---|---:|---:|---|\n");
  for (const BenchRow& row : rows) {
    const double ratio = bench_ratio(row);
    char goal[32] = "-";
    if (row.goal > 0) snprintf(goal, sizeof goal, "<= %.2f", row.goal);
    // The unrounded ratio is compared, so 1.1004 against a goal of 1.10 prints as 1.100 yet is not
    // met.
    const char* met = row.goal <= 0 ? "" : ratio <= row.goal ? "yes" : "**no**";
    printf("| %s | %s | %s: %s | %.3f | %s | %s |\n", row.what.c_str(), number(row.figure, row.unit).c_str(),
           row.reference_what.c_str(), number(row.reference, row.unit).c_str(), ratio, goal, met);
  }
}
