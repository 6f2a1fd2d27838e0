/*
 * Collects the counters of paired benchmarks while they run and ends with a table that sets each
 * ratio against its target. The library hands results to ReportRuns in batches, which fills
 * figures_ under the name and size; Finalize then matches those names with targets_, prints the
 * rows and counts the misses. The number of misses is therefore known only after the run has
 * finished.
 */
#include "ratio_report.h"

#include <cstdio>

namespace bench {

namespace {

// Leaves out the suffixes that the library adds for repeats and manual time, so repetitions and
// their aggregates share one key.
std::string full_name(const benchmark::BenchmarkReporter::Run& run) {
  return run.run_name.args.empty() ? run.run_name.function_name
                                   : run.run_name.function_name + "/" + run.run_name.args;
}

double counter(const benchmark::BenchmarkReporter::Run& run, const char* name) {
  const auto found = run.counters.find(name);
  return found == run.counters.end() ? 0 : found->second.value;
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  std::vector<Run> shown;
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    Figures& f = figures_[full_name(run)];
    // A benchmark run once has no aggregates, so its only run supplies the figures that the median
    // gives otherwise.
    const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    if (run.run_type == Run::RT_Iteration) {
      const double ratio = counter(run, "ratio");
      // The first sample sets both bounds; starting from 0 would pin the minimum there. Ratios
      // 0.9, 1.0 and 1.4 give the range 0.9-1.4.
      if (f.samples == 0 || ratio < f.ratio_min) f.ratio_min = ratio;
      if (f.samples == 0 || ratio > f.ratio_max) f.ratio_max = ratio;
      ++f.samples;
    }
    if (single || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")) {
      f.stage_ms = counter(run, "stage_ms");
      f.floor_ms = counter(run, "floor_ms");
      f.ratio = counter(run, "ratio");
    }
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "cv") f.ratio_cv = counter(run, "ratio");
    // The console shows the aggregates of repeated benchmarks only; the
    // JSON file keeps every repetition.
    if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
  }
  ConsoleReporter::ReportRuns(shown);
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::fflush(stdout);
  printf("\nEach stage over its floor: time per call (CPU time unless the floor says otherwise), medians over the repetitions\n");
  printf("%-32s %-12s %10s %10s %7s %7s %15s %7s  %s\n", "stage", "size", "stage ms", "floor ms", "ratio", "cv",
         "ratio range", "target", "floor");
  for (const Target& target : targets_) {
    for (const auto& [name, f] : figures_) {
      // The slash keeps a target from matching a longer name that merely begins with it.
      if (name.compare(0, target.name.size() + 1, target.name + "/") != 0 || f.samples == 0) continue;
      const bool informative = target.target <= 0;
      const bool met = informative || f.ratio <= target.target;
      if (!met) ++missed_;
      char range[32];
      snprintf(range, sizeof range, "%.3f-%.3f", f.ratio_min, f.ratio_max);
      char goal[16];
      snprintf(goal, sizeof goal, informative ? "-" : "%.2f", target.target);
      printf("%-32s %-12s %10.3f %10.3f %7.3f %6.1f%% %15s %7s  %-8s %s\n", target.name.c_str(),
             name.substr(target.name.size() + 1).c_str(), f.stage_ms, f.floor_ms, f.ratio, 100 * f.ratio_cv,
             range, goal, informative ? "(shown)" : met ? "met" : "NOT MET", target.floor.c_str());
    }
  }
  std::fflush(stdout);
}

int run_with_ratios(int argc, char** argv, std::vector<Target> targets) {
  // Takes its own flags out of argv, so whatever is left is unrecognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(targets));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printf("%d target(s) missed\n", reporter.missed());
  return 0;
}

}  // namespace bench
