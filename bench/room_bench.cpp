// read_raw and the room listing, each beside its floor: the same libc calls
// over the same input with nothing of the program's own around them. The
// room files are written once per run into a temporary directory.
#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Init_room_file.h"
#include "generated_room.h"
#include "ratio_report.h"
#include "temp_dir.h"
#include "walkthrough.h"

namespace {

// ROOM_BENCH_ROWS, a comma-separated list, replaces the room sizes: the cost
// curve (bench/cost_curve.sh) takes the listing at the rows of its rooms.
std::vector<long> row_counts() {
  const char* setting = getenv("ROOM_BENCH_ROWS");
  if (setting == nullptr || *setting == '\0') return {10000, 100000, 1000000};
  std::vector<long> rows;
  for (const char* at = setting; *at != '\0';) {
    char* end = nullptr;
    const long count = strtol(at, &end, 10);
    if (end == at || count <= 0) {
      fprintf(stderr, "ROOM_BENCH_ROWS: not a list of row counts: %s\n", setting);
      exit(2);
    }
    rows.push_back(count);
    at = *end == ',' ? end + 1 : end;
  }
  return rows;
}

class Scratch {
 public:
  // room-<rows>.raw, written on first use.
  const std::string& room_file(long rows) {
    auto found = rooms_.find(rows);
    if (found != rooms_.end()) return found->second;
    const std::string path = dir_.file("room-" + std::to_string(rows) + ".raw");
    if (!bench::write_wall_room(path, rows / 4)) {
      perror(path.c_str());
      exit(1);
    }
    return rooms_.emplace(rows, path).first->second;
  }

  // The room read once and kept, for the listing.
  const load_ret* room(long rows) {
    auto found = loaded_.find(rows);
    if (found != loaded_.end()) return found->second;
    return loaded_.emplace(rows, read_raw(room_file(rows).c_str())).first->second;
  }

  std::string listing_file() const { return dir_.file("listing.txt"); }

 private:
  testing_support::TempDir dir_{"walkthrough-room-bench"};
  std::map<long, std::string> rooms_;
  std::map<long, load_ret*> loaded_;
};

Scratch* scratch;

// ---- Loader -------------------------------------------------------------------

double read_raw_stage(const std::string& path) {
  bench::Stopwatch watch;
  load_ret* room = read_raw(path.c_str());
  const double seconds = watch.seconds();
  benchmark::DoNotOptimize(room->vertices);
  free_room(room);
  return seconds;
}

// The reads and conversions that the file format asks for and nothing else:
// getline per line, strtof for every number and slot, atof for the numbers
// per row and the repeat, one character skipped after each number.
double read_raw_floor(const std::string& path) {
  bench::Stopwatch watch;
  FILE* file = fopen(path.c_str(), "r");
  char* line = nullptr;
  size_t capacity = 0;
  float sum = 0;
  if (getline(&line, &capacity, file) >= 0) {
    char* end = nullptr;
    const int count = static_cast<int>(strtof(line, &end));
    const int coords = static_cast<int>(atof(end + 1));
    for (int row = 0; row < count; ++row) {
      if (getline(&line, &capacity, file) < 0) break;
      const char* at = line;
      for (int i = 0; i < coords; ++i) {
        sum += strtof(at, &end);
        at = end + 1;
      }
      if (row % 4 == 0) {
        sum += strtof(at, &end);
        sum += static_cast<float>(atof(end + 1));
      }
    }
  }
  free(line);
  fclose(file);
  benchmark::DoNotOptimize(sum);
  return watch.seconds();
}

// ---- Listing ------------------------------------------------------------------

enum class Buffering { kDefault, kLarge, kLine };

FILE* open_listing(Buffering buffering) {
  FILE* out = fopen(scratch->listing_file().c_str(), "w");
  if (buffering == Buffering::kLarge) setvbuf(out, nullptr, _IOFBF, 1 << 16);
  if (buffering == Buffering::kLine) setvbuf(out, nullptr, _IOLBF, BUFSIZ);
  return out;
}

double listing_stage(const load_ret* room, Buffering buffering) {
  bench::Stopwatch watch;
  FILE* out = open_listing(buffering);
  print_room_listing(room, out);
  fclose(out);
  return watch.seconds();
}

// The listing's own printf calls in a bare loop over the same arrays, into a
// stream with the file's default buffer.
double listing_floor(const load_ret* room) {
  bench::Stopwatch watch;
  const int coords = room->coords_per_vertex;
  FILE* out = open_listing(Buffering::kDefault);
  for (int row = 0; row < room->vertex_count; ++row) {
    fprintf(out, "\nTexture : %i\tI value %i\n", room->texture_ids[row / 4], row * coords);
    for (int i = 0; i < coords; ++i) fprintf(out, "%f\t", room->vertices[row * coords + i]);
  }
  fclose(out);
  return watch.seconds();
}

template <typename Stage, typename Floor>
void add_pair(const std::string& name, long rows, Stage stage, Floor floor) {
  benchmark::RegisterBenchmark((name + "/" + std::to_string(rows)).c_str(),
                               [=](benchmark::State& state) {
                                 bench::run_paired(state, stage, floor);
                                 state.SetItemsProcessed(state.iterations() * rows);
                               })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

void register_all() {
  for (const long rows : row_counts()) {
    const std::string path = scratch->room_file(rows);
    const load_ret* room = scratch->room(rows);
    add_pair("read_raw", rows, [=] { return read_raw_stage(path); }, [=] { return read_raw_floor(path); });
    add_pair("print_room_listing", rows, [=] { return listing_stage(room, Buffering::kDefault); },
             [=] { return listing_floor(room); });
    // What the stream's buffer does: 64 KiB instead of the file's 4 KiB
    // block, and a line-buffered stream, as standard output is on a terminal.
    add_pair("listing_64k_buffer", rows, [=] { return listing_stage(room, Buffering::kLarge); },
             [=] { return listing_floor(room); });
    if (rows <= 100000) {
      add_pair("listing_line_buffered", rows, [=] { return listing_stage(room, Buffering::kLine); },
               [=] { return listing_floor(room); });
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  static Scratch files;  // static: removed at exit() too, which the library calls on a bad filter
  scratch = &files;
  register_all();
  return bench::run_with_ratios(
      argc, argv,
      {
          {"read_raw", "getline + strtof/atof, no record", 0.5},
          {"print_room_listing", "bare fprintf loop, 4 KiB buffer", 0.35},
          {"listing_64k_buffer", "bare fprintf loop, 4 KiB buffer", 0},
          {"listing_line_buffered", "bare fprintf loop, 4 KiB buffer", 0},
      });
}
