// The frame-rate probe's figures: bench/frame_probe.sh runs walkthrough and
// the floor and records the probe's raw readings; this turns them into rates,
// ratios, medians and fits, writes the tables and prints the report.
//   probe_report round RUNS_DIR PASS ROOM ROUND
//     the round's mean rates of both sides, one line
//   probe_report report RESULTS_DIR ROUNDS SLICES "PASSES" "ROOM:QUADS..." "ALLOC_ROOMS" ALLOC_FROM ALLOC_FRAMES
//     frames-PASS.tsv in RESULTS_DIR, one line a room, and the report
// A slice line of RUNS_DIR/fps-PASS-ROOM-ROUND.slices holds, for each side in
// the order it ran: its tag, then the swaps, the time of the last swap, and
// the drawing thread's and the process's CPU seconds at it, once when the
// slice began and once when it ended.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Being noreturn, this lets main end on the call without a return of its own. Status 2 marks a
// wrong command line; both verbs' own paths return 0.
[[noreturn]] void usage(const char* program) {
  fprintf(stderr,
          "usage: %s round RUNS_DIR PASS ROOM ROUND\n"
          "       %s report RESULTS_DIR ROUNDS SLICES PASSES ROOMS ALLOC_ROOMS ALLOC_FROM ALLOC_FRAMES\n",
          program, program);
  exit(2);
}

// Splits at any run of white space, so doubled blanks or tabs give no empty words, and a blank
// text gives an empty list. The slice lines and the list arguments (passes, rooms) both go through
// here.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// A file that can't be opened gives an empty list, the same as an empty file. A run that left no
// file therefore shows up further on as absent figures, not as an error.
std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// KEY=VALUE lines, as the probe and the script write them.
std::map<std::string, std::string> read_values(const fs::path& path) {
  std::map<std::string, std::string> values;
  for (const std::string& line : lines_of(path)) {
    const size_t equals = line.find('=');
    // Splits at the first equals sign, so a value may hold further ones. Lines without one are
    // skipped, and emplace keeps the first value when a key comes twice.
    if (equals != std::string::npos) values.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return values;
}

// Takes its own copy because sorting would otherwise reorder the caller's values. An even count
// gives the mean of the middle two: 1, 2, 4, 10 gives 3. No values give 0, which the tables then
// show as the figure.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Six significant digits, as the tables have always held their numbers.
std::string number(double value) {
  char text[64];
  // Larger values switch to an exponent: 1234567 becomes 1.23457e+06. The report reads such text
  // back with strtod, which accepts both forms.
  snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// ---- Slices ---------------------------------------------------------------

struct Side {
  // All four are differences between the end and the start of a slice, not running totals, so they
  // can be added across slices.
  double frames = 0;
  double seconds = 0;
  double thread_cpu_s = 0;
  double process_cpu_s = 0;
};

// One slice pair, each side's figures over its own slice.
struct SlicePair {
  Side program;
  Side floor;
};

SlicePair parse_slice(const std::string& line) {
  const std::vector<std::string> w = words(line);
  SlicePair pair;
  // A group is nine words: the tag at i, four start readings at i+1 to i+4, and the same four at
  // the end at i+5 to i+8. The bound drops a group cut short, and a side that has no complete
  // group keeps its zeros.
  for (size_t i = 0; i + 8 < w.size(); i += 9) {
    const auto at = [&](size_t k) { return std::strtod(w[i + k].c_str(), nullptr); };
    // Each end reading minus its start reading. Start 100 swaps at 2.0 s and end 400 swaps at 5.0
    // s give 300 frames in 3 s, or 100 fps. As both times are those of a swap, the span holds
    // whole frame intervals, with no part of a frame at either edge. The order must match the
    // fields of Side. The tag alone then decides the side, so it doesn't matter which one ran
    // first.
    const Side side{at(5) - at(1), at(6) - at(2), at(7) - at(3), at(8) - at(4)};
    (w[i].find("-program-") != std::string::npos ? pair.program : pair.floor) = side;
  }
  return pair;
}

// Pairs come back in the order of the file's lines. The file name is built from pass, room and
// round and has to agree with what the script writes; a name that matches no file gives no pairs.
std::vector<SlicePair> slices_of(const fs::path& runs, const std::string& pass, const std::string& room, int round) {
  std::vector<SlicePair> pairs;
  for (const std::string& line : lines_of(runs / ("fps-" + pass + "-" + room + "-" + std::to_string(round) + ".slices"))) {
    if (!line.empty()) pairs.push_back(parse_slice(line));
  }
  return pairs;
}

std::vector<SlicePair> all_slices(const fs::path& runs, const std::string& pass, const std::string& room, int rounds) {
  std::vector<SlicePair> pairs;
  // Rounds count from 1, as in the file names. A round without a file adds nothing, so the result
  // may hold fewer pairs than rounds times slices.
  for (int round = 1; round <= rounds; ++round) {
    const std::vector<SlicePair> more = slices_of(runs, pass, room, round);
    pairs.insert(pairs.end(), more.begin(), more.end());
  }
  return pairs;
}

// These four give 0 for a divisor that isn't positive. An infinity or NaN would otherwise reach
// the sort in median, which needs values that can be ordered.
double rate(const Side& s) { return s.seconds > 0 ? s.frames / s.seconds : 0; }
double thread_ms(const Side& s) { return s.frames > 0 ? 1000 * s.thread_cpu_s / s.frames : 0; }
double process_ms(const Side& s) { return s.frames > 0 ? 1000 * s.process_cpu_s / s.frames : 0; }
double over(double a, double b) { return b > 0 ? a / b : 0; }

// Per slice pair: the two rates and their ratio, then the CPU milliseconds
// per frame of the drawing thread and of the process, each as walkthrough's,
// the floor's and their ratio.
std::vector<double> pair_figures(const SlicePair& p) {
  // The order is fixed: column and table_row pick these nine by index, 0 to 2 for the rates, 3 to
  // 5 for the thread's CPU and 6 to 8 for the process's.
  return {rate(p.program),       rate(p.floor),       over(rate(p.program), rate(p.floor)),
          thread_ms(p.program),  thread_ms(p.floor),  over(thread_ms(p.program), thread_ms(p.floor)),
          process_ms(p.program), process_ms(p.floor), over(process_ms(p.program), process_ms(p.floor))};
}

// k must be 0 to 8, as it indexes pair_figures unchecked. The result has one value per pair, in
// the pairs' order.
std::vector<double> column(const std::vector<SlicePair>& pairs, size_t k) {
  std::vector<double> values;
  for (const SlicePair& p : pairs) values.push_back(pair_figures(p)[k]);
  return values;
}

// walkthrough's rate over the floor's with every slice of a side pooled (all
// its frames over all its time): less robust to a disturbed slice than the
// median of the pairs, but without its spread.
double pooled_ratio(const std::vector<SlicePair>& pairs) {
  // With the floor at 100 fps in two 1 s slices and walkthrough at 100 frames in 1 s, then 100
  // frames in 3 s, the pool gives 200 / 4 = 50 fps and a ratio of 0.5. The median of the pair
  // ratios 1 and 0.333 would be 0.667.
  Side p, f;
  for (const SlicePair& pair : pairs) {
    p.frames += pair.program.frames;
    p.seconds += pair.program.seconds;
    f.frames += pair.floor.frames;
    f.seconds += pair.floor.seconds;
  }
  return f.frames > 0 && p.seconds > 0 ? (p.frames / p.seconds) / (f.frames / f.seconds) : 0;
}

int round_line(const fs::path& runs, const std::string& pass, const std::string& room, int round) {
  const std::vector<SlicePair> pairs = slices_of(runs, pass, room, round);
  // Plain means of the slices' rates, for a line of progress during the runs. The final report
  // uses medians instead, so its figures can differ from these.
  double p = 0, f = 0;
  for (const SlicePair& pair : pairs) {
    p += rate(pair.program);
    f += rate(pair.floor);
  }
  const double n = static_cast<double>(pairs.size());
  printf("  round %d %-7s walkthrough %9.2f fps  floor %9.2f fps\n", round, room.c_str(), p / n, f / n);
  return 0;
}

// ---- The report -----------------------------------------------------------

struct Room {
  // Serves as the key everywhere: it is part of the run files' names and the first cell of the
  // row, and the names "demo" and "100000" get special handling in the fit and the memory report.
  std::string name;
  long quads;
};

struct Probe {
  fs::path results;
  fs::path runs;
  int rounds;
  std::vector<Room> rooms;
};

// Every round's value of key for one side, as its stats file holds it.
std::vector<std::string> figures(const Probe& probe, const std::string& key, const std::string& kind,
                                 const std::string& room, const std::string& pass) {
  std::vector<std::string> values;
  for (int round = 1; round <= probe.rounds; ++round) {
    const auto stats =
        read_values(probe.runs / ("fps-" + pass + "-" + room + "-" + kind + "-" + std::to_string(round) + ".stats"));
    const auto found = stats.find(key);
    // A round whose file or key is absent is left out, not counted as 0, so it can't pull a median
    // down. The list may then be shorter than the number of rounds.
    if (found != stats.end()) values.push_back(found->second);
  }
  return values;
}

double median_of(const std::vector<std::string>& texts) {
  std::vector<double> values;
  for (const std::string& text : texts) values.push_back(std::strtod(text.c_str(), nullptr));
  return median(values);
}

// The table's columns, in their order.
const char* const kColumns[] = {
    "room",           "quads",          "program_fps",         "floor_fps",           "ratio",
    "program_ms",     "floor_ms",       "program_first_ms",    "floor_first_ms",      "program_hwm_kb",
    "floor_hwm_kb",   "exits",          "ratio_min",           "ratio_max",           "pairs",
    "program_thread_cpu_ms", "floor_thread_cpu_ms", "thread_cpu_ratio", "program_process_cpu_ms",
    "floor_process_cpu_ms",  "process_cpu_ratio",   "pooled_ratio"};

// One room's line of the table, as text.
std::vector<std::string> table_row(const Probe& probe, const Room& room, const std::string& pass) {
  // The pairs of all rounds form one pool, so every median below is over slices and not over
  // rounds.
  const std::vector<SlicePair> pairs = all_slices(probe.runs, pass, room.name, probe.rounds);
  const double p = median(column(pairs, 0));
  const double f = median(column(pairs, 1));
  const std::vector<double> ratios = column(pairs, 2);
  // The distinct exit statuses, sorted as text and joined by commas: three runs that all ended
  // with 1 give "1", while 1, 0, 1 gives "0,1".
  std::vector<std::string> exits = figures(probe, "exit", "program", room.name, pass);
  std::sort(exits.begin(), exits.end());
  exits.erase(std::unique(exits.begin(), exits.end()), exits.end());
  std::string joined;
  for (const std::string& e : exits) joined += (joined.empty() ? "" : ",") + e;
  // Cells must stand in the order of kColumns, because the report reads them back by position. The
  // ratio is the median of the pairs' own ratios, not the quotient of the two median rates, so
  // that each slice is set against the one it was paired with. Frame times are the inverse of the
  // median rates: 200 fps gives 5 ms.
  std::vector<std::string> row = {
      room.name,
      std::to_string(room.quads),
      number(p),
      number(f),
      number(median(ratios)),
      number(p > 0 ? 1000 / p : 0),
      number(f > 0 ? 1000 / f : 0),
      number(median_of(figures(probe, "first_swap_from_start_ms", "program", room.name, pass))),
      number(median_of(figures(probe, "first_swap_from_start_ms", "floor", room.name, pass))),
      number(median_of(figures(probe, "vm_hwm_proc_kb", "program", room.name, pass))),
      number(median_of(figures(probe, "vm_hwm_proc_kb", "floor", room.name, pass))),
      joined,
      number(ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end())),
      number(ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end())),
      std::to_string(pairs.size()),
  };
  // Figures 3 to 8 of each pair become cells 15 to 20, and the pooled ratio becomes cell 21. That
  // makes 22 cells, one for each heading.
  for (size_t k = 3; k < 9; ++k) row.push_back(number(median(column(pairs, k))));
  row.push_back(number(pooled_ratio(pairs)));
  return row;
}

using Table = std::vector<std::vector<std::string>>;

// Reads a figure back from the table's text, so the report works with the same rounded numbers
// that the file holds. Text that isn't a number gives 0.
double cell(const std::vector<std::string>& row, size_t k) { return std::strtod(row[k].c_str(), nullptr); }

// Tab-separated, with the headings as the first line. An existing file of that name is replaced.
void write_table(const fs::path& path, const Table& table) {
  std::ofstream out(path);
  for (size_t k = 0; k < std::size(kColumns); ++k) out << (k ? "\t" : "") << kColumns[k];
  out << "\n";
  for (const auto& row : table) {
    for (size_t k = 0; k < row.size(); ++k) out << (k ? "\t" : "") << row[k];
    out << "\n";
  }
}

// The result is used as a printf format with a single int argument, so a new heading must hold
// exactly one %d and write any percent sign twice. A pass with no heading here gives null and its
// table is printed without one.
const char* pass_heading(const std::string& pass) {
  if (pass == "threads") {
    return "Frames per second, llvmpipe's default threads (medians over %d slice pairs, the range of the pairs' "
           "ratios in brackets; target: walkthrough >= 0.97 x floor); CPU per frame, walkthrough against the floor\n";
  }
  if (pass == "poll") {
    return "Frames per second, llvmpipe's default threads, the floor loop polling SDL's empty event queue once per "
           "frame as walkthrough's loop does (medians over %d slice pairs): what walkthrough costs beyond the "
           "design's loop\n";
  }
  if (pass == "single") {
    return "Frames per second, LP_NUM_THREADS=0 (medians over %d slice pairs; for the growth with the room)\n";
  }
  return nullptr;
}

// Least squares t = a + b * quads over the generated rooms: the demo is
// another kind of room (a few large quads that fill the screen); the
// generated ones differ only in count.
void print_fit(const Table& table, size_t k, const char* name) {
  std::vector<double> x, y;
  for (const auto& row : table) {
    // Skipped by name. The remaining rooms keep the table's order, which is the order of the ROOMS
    // argument; the steps between neighbours at the end follow it.
    if (row[0] == "demo") continue;
    x.push_back(cell(row, 1));
    y.push_back(cell(row, k));
  }
  const size_t n = x.size();
  // One point fixes no slope.
  if (n < 2) {
    printf("    %-11s fewer than two generated rooms: no fit\n", name);
    return;
  }
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < n; ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  // The usual closed form. For 10000 quads at 2 ms and 20000 at 3 ms: (2 * 80000 - 30000 * 5) / (2
  // * 5e8 - 9e8) = 0.0001 ms per quad, printed as 0.100 us, and a = (5 - 3) / 2 = 1 ms.
  const double b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double a = (sy - b * sx) / n;
  double ss = 0, st = 0;
  for (size_t i = 0; i < n; ++i) {
    // ss is what the line leaves unexplained and st the spread about the mean. Their quotient
    // taken from 1 is R^2, which comes near 1 when the points lie on the line.
    ss += std::pow(y[i] - (a + b * x[i]), 2);
    st += std::pow(y[i] - sy / n, 2);
  }
  printf("    %-11s a = %.3f ms, b = %.3f us per quad, R^2 = %.5f; residuals:", name, a, b * 1000, 1 - ss / st);
  for (size_t i = 0; i < n; ++i) printf(" %d: %+.1f%%", static_cast<int>(x[i]), 100 * (y[i] - (a + b * x[i])) / y[i]);
  printf("\n    %-11s cost per added quad between rooms:", "");
  for (size_t i = 1; i < n; ++i) {
    // The slope between two neighbouring rooms alone. It shows whether the cost per quad changes
    // with size, which a single fitted line would hide.
    printf(" %d-%d: %.3f us", static_cast<int>(x[i - 1]), static_cast<int>(x[i]),
           1000 * (y[i] - y[i - 1]) / (x[i] - x[i - 1]));
  }
  printf("\n");
}

Table frame_table(const Probe& probe, const std::string& pass, int slices_per_round) {
  Table table;
  for (const Room& room : probe.rooms) table.push_back(table_row(probe, room, pass));
  // The file is written before anything is printed, and the rows below come from the same table.
  write_table(probe.results / ("frames-" + pass + ".tsv"), table);
  printf("\n");
  if (const char* heading = pass_heading(pass)) printf(heading, probe.rounds * slices_per_round);
  for (const auto& row : table) {
    // Judged on the rounded cell: a ratio of 0.9699996 is held as 0.97 and counts as met. The
    // other passes have no target and get no verdict.
    const char* verdict = pass == "threads" ? (cell(row, 4) >= 0.97 ? "met" : "NOT MET") : "";
    printf("  %-7s %7d quads  walkthrough %9.2f fps (%8.3f ms)  floor %9.2f fps (%8.3f ms)  ratio %.3f (%.3f-%.3f) %s\n",
           row[0].c_str(), static_cast<int>(cell(row, 1)), cell(row, 2), cell(row, 5), cell(row, 3), cell(row, 6),
           cell(row, 4), cell(row, 12), cell(row, 13), verdict);
    printf("          all slices pooled: ratio %.3f\n", cell(row, 21));
    printf("          CPU per frame: drawing thread %.3f ms against %.3f ms (%.3f), process %.3f ms against %.3f ms "
           "(%.3f)\n",
           cell(row, 15), cell(row, 16), cell(row, 17), cell(row, 18), cell(row, 19), cell(row, 20));
  }
  printf("  Frame time against quads, least squares t = a + b * quads over the generated rooms:\n");
  print_fit(table, 5, "walkthrough");
  print_fit(table, 6, "floor");
  return table;
}

std::vector<fs::path> sorted_files(const fs::path& dir, const std::string& prefix, const std::string& suffix,
                                   const std::string& inside = "") {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The length test comes first: it keeps the subtraction for the suffix from wrapping below
    // zero, and stops prefix and suffix from matching the same characters in a short name.
    if (name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        name.find(inside) != std::string::npos) {
      files.push_back(entry.path());
    }
  }
  // A directory is listed in no particular order, so sorting makes the choice of the first file
  // repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

void memory_report(const Table& table, const std::vector<std::string>& texture_lines, long texels) {
  printf("Peak resident memory (VmHWM from /proc/PID/status before the end; median of the rounds):\n");
  printf("  textures: %ld texels in all levels (GL's own level sizes):\n", texels);
  if (texture_lines.empty()) printf("    \n");
  for (const std::string& line : texture_lines) printf("    %s\n", line.c_str());
  // Points into the rows of table, which stays unchanged during this function. It exists only to
  // find the two rooms compared at the end.
  std::map<std::string, const std::vector<std::string>*> by_room;
  for (const auto& row : table) {
    by_room[row[0]] = &row;
    const double quads = cell(row, 1);
    // Four corners of three 4-byte coordinates are 48 bytes, plus two 4-byte values per quad: 56
    // bytes a quad, so 100000 quads take about 5469 KiB. The comparison at the end uses the same
    // sum for the added quads and must change along with this one.
    const double room_bytes = quads * 4 * 3 * 4 + 2 * quads * 4;
    const long program = static_cast<long>(cell(row, 9));
    const long floor = static_cast<long>(cell(row, 10));
    printf("  %-7s walkthrough %7ld KiB  floor %7ld KiB  walkthrough - floor %+6ld KiB | room arrays %7.1f KiB, "
           "textures %7.1f KiB at 4 B/texel (%7.1f KiB at 3)\n",
           row[0].c_str(), program, floor, static_cast<long>(cell(row, 9) - cell(row, 10)), room_bytes / 1024,
           texels * 4.0 / 1024, texels * 3.0 / 1024);
  }
  if (by_room.count("100000") && by_room.count("demo")) {
    const auto& large = *by_room["100000"];
    const auto& demo = *by_room["demo"];
    const double added = cell(large, 1) - cell(demo, 1);
    printf("  100000 over the demo: walkthrough %+ld KiB, floor %+ld KiB; room arrays %+.1f KiB\n",
           static_cast<long>(cell(large, 9) - cell(demo, 9)), static_cast<long>(cell(large, 10) - cell(demo, 10)),
           (added * 4 * 12 + added * 8) / 1024);
  }
}

void alloc_report(const Probe& probe, const std::vector<std::string>& rooms, const std::string& from,
                  const std::string& frames) {
  if (rooms.empty()) return;
  printf("Heap allocations over %s frames after frame %s (malloc, calloc, realloc, memalign), by the first caller "
         "outside the C and C++ runtimes:\n",
         frames.c_str(), from.c_str());
  for (const std::string& room : rooms) {
    for (const char* kind : {"program", "floor"}) {
      // Not const, because operator[] adds an empty string for a key that the file lacks. Such a
      // figure prints as a blank.
      auto s = read_values(probe.runs / ("alloc-" + room + "-" + kind + ".stats"));
      printf("  %-5s %-8s window %-5s main thread %7s: ours %s, SDL %s, GL %s, X11 %s, runtime %s, other %s; other "
             "threads %s\n",
             room.c_str(), kind, s["alloc_window"].c_str(), s["allocs_main_thread"].c_str(), s["allocs_ours"].c_str(),
             s["allocs_sdl"].c_str(), s["allocs_gl"].c_str(), s["allocs_x11"].c_str(), s["allocs_runtime"].c_str(),
             s["allocs_other"].c_str(), s["allocs_other_threads"].c_str());
    }
  }
  printf("  Stacks of the first allocations in each window: %s/alloc-*.probe.stacks\n", probe.runs.c_str());
}

// walkthrough must end with status 1 after Escape in every run.
void check_exits(const Probe& probe) {
  std::string bad;
  // Looks at every stats file of the runs directory, those of the allocation runs included. A file
  // that names no kind is passed over, but a program run without an exit value counts as bad. The
  // outcome is a message on stderr only; the report's status stays 0.
  for (const fs::path& stats : sorted_files(probe.runs, "", ".stats")) {
    const auto values = read_values(stats);
    const auto kind = values.find("kind");
    const auto exit = values.find("exit");
    if (kind != values.end() && kind->second == "program" && (exit == values.end() || exit->second != "1")) {
      bad += (bad.empty() ? "" : "\n") + stats.string();
    }
  }
  if (!bad.empty()) fprintf(stderr, "walkthrough did not end with status 1 after Escape in: %s\n", bad.c_str());
}

// argv starts at RESULTS_DIR here, as main has skipped the program's name and the verb. main has
// also checked that all eight arguments are there.
int report(char** argv) {
  Probe probe;
  probe.results = argv[0];
  probe.runs = probe.results / "runs";
  probe.rounds = std::atoi(argv[1]);
  const int slices_per_round = std::atoi(argv[2]);
  const std::vector<std::string> passes = words(argv[3]);
  for (const std::string& room : words(argv[4])) {
    // "demo:12" gives the name demo and 12 quads.
    const size_t colon = room.find(':');
    probe.rooms.push_back({room.substr(0, colon), std::atol(room.substr(colon + 1).c_str())});
  }
  const std::vector<std::string> alloc_rooms = words(argv[5]);

  const std::vector<fs::path> floor_errs = sorted_files(probe.runs, "fps-", ".err", "-floor-");
  std::vector<std::string> texture_lines;
  long texels = 0;
  std::string renderer, version;
  if (!floor_errs.empty()) {
    // Only the first floor log is read: adding up the texture lines of every run would count the
    // same textures once per run. The last word of a texture line is its number of texels.
    for (const std::string& line : lines_of(floor_errs.front())) {
      if (line.rfind("texture ", 0) == 0) {
        texture_lines.push_back(line);
        texels += std::atol(words(line).back().c_str());
      } else if (line.rfind("gl_renderer ", 0) == 0) {
        renderer = line.substr(12);
      } else if (line.rfind("gl_version ", 0) == 0) {
        version = line.substr(11);
      }
    }
  }
  printf("\nGL: %s, %s\n", renderer.c_str(), version.c_str());

  Table first;
  for (const std::string& pass : passes) {
    Table table = frame_table(probe, pass, slices_per_round);
    // The sections on start time and memory use the table of the first pass listed, so the order
    // of PASSES decides which runs they describe. Moving is fine here, as frame_table has already
    // written and printed it.
    if (first.empty()) first = std::move(table);
  }

  printf("\nTime from process start to the first frame (median of the rounds, each side starting alone; clock-tick "
         "resolution, 10 ms):\n");
  for (const auto& row : first) printf("  %-7s walkthrough %8.1f ms   floor %8.1f ms\n", row[0].c_str(), cell(row, 7), cell(row, 8));
  memory_report(first, texture_lines, texels);
  alloc_report(probe, alloc_rooms, argv[6], argv[7]);
  check_exits(probe);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  // The counts include the program's name and the verb: four arguments make 6, eight make 10. Any
  // other count or verb ends in usage.
  if (verb == "round" && argc == 6) return round_line(argv[2], argv[3], argv[4], std::atoi(argv[5]));
  if (verb == "report" && argc == 10) return report(argv + 2);
  usage(argv[0]);
}
