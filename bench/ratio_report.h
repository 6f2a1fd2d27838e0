// Paired benchmarks: every iteration runs a stage of the program and its
// floor back to back, in alternating order, and times each on the CPU clock,
// so that the machine's slow drifts (other load, clock changes) fall on both
// alike. The reporter shows the usual console output and ends with each
// pair's median ratio next to its target.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// CPU seconds of the calling thread (or of the process) from construction.
class Stopwatch {
 public:
  explicit Stopwatch(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) : clock_(clock), start_(read()) {}
  double seconds() const { return read() - start_; }

 private:
  double read() const {
    timespec t;
    clock_gettime(clock_, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
  }
  clockid_t clock_;
  double start_;
};

// stage() and floor() each return the seconds of their measured part, so
// that set-up and clean-up around it stay out. The benchmark's time (manual
// time: register it with UseManualTime) is the stage's; the counters
// stage_ms, floor_ms and ratio carry the pair.
template <typename Stage, typename Floor>
void run_paired(benchmark::State& state, Stage stage, Floor floor) {
  double stage_total = 0;
  double floor_total = 0;
  // Alternates across repetitions too, which may hold a single iteration.
  static bool stage_first = true;
  for (auto _ : state) {
    double stage_seconds;
    if (stage_first) {
      stage_seconds = stage();
      floor_total += floor();
    } else {
      floor_total += floor();
      stage_seconds = stage();
    }
    stage_first = !stage_first;
    stage_total += stage_seconds;
    state.SetIterationTime(stage_seconds);
  }
  state.counters["stage_ms"] = benchmark::Counter(stage_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["floor_ms"] = benchmark::Counter(floor_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = floor_total > 0 ? stage_total / floor_total : 0;
}

// A paired benchmark family: named "<name>/<size>", compared with `target`.
struct Target {
  std::string name;
  std::string floor;  // what the floor is, for the table
  double target;      // the median ratio may be at most this; 0: shown for comparison only
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the output goes to files as often as to a terminal.
  explicit RatioReporter(std::vector<Target> targets)
      : ConsoleReporter(OO_Tabular), targets_(std::move(targets)) {}

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;
  int missed() const { return missed_; }

 private:
  struct Figures {
    double stage_ms = 0;
    double floor_ms = 0;
    double ratio = 0;
    double ratio_cv = 0;
    double ratio_min = 0;
    double ratio_max = 0;
    int samples = 0;
  };

  std::vector<Target> targets_;
  std::map<std::string, Figures> figures_;  // by "<name>/<size>"
  int missed_ = 0;
};

// Runs every registered benchmark with the command line's flags (the JSON
// file of --benchmark_out as usual) and prints the ratio table. A missed
// target is reported, not an error: the result is 0 unless the flags are
// wrong.
int run_with_ratios(int argc, char** argv, std::vector<Target> targets);

}  // namespace bench
