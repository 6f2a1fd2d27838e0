// Within a stage the line is redrawn at most ten times a second: a model's
// reader reports far more often than an eye reads. A new stage shows at once.
#include "progress.h"

#include <unistd.h>


namespace room_tool {

namespace {

constexpr std::chrono::milliseconds kQuietFor{1000};
constexpr std::chrono::milliseconds kRedrawEvery{100};
constexpr char kEraseLine[] = "\r\033[K";

}  // namespace

Progress::Progress(FILE* stream)
    : stream_(stream), terminal_(isatty(fileno(stream)) == 1), start_(Clock::now()), drawn_(start_) {}

void Progress::show(const std::string& text) {
  wanted_ = text;
  refresh();
}

void Progress::refresh() {
  if (!terminal_ || wanted_.empty() || wanted_ == text_) return;
  const Clock::time_point now = Clock::now();
  const bool same_stage = wanted_.substr(0, wanted_.find(' ')) == text_.substr(0, text_.find(' '));
  if (now - start_ < kQuietFor || (shown_ && same_stage && now - drawn_ < kRedrawEvery)) return;
  text_ = wanted_;
  drawn_ = now;
  shown_ = true;
  fprintf(stream_, "%s%s", kEraseLine, text_.c_str());
  fflush(stream_);
}

void Progress::clear() {
  if (!shown_) return;
  fprintf(stream_, "%s", kEraseLine);
  fflush(stream_);
  shown_ = false;
  text_.clear();
  wanted_.clear();
}

std::string progress_text(const ProgressNote& note) {
  if (note.stage == ProgressNote::Stage::kTextures) {
    return "textures " + std::to_string(note.done) + " of " + std::to_string(note.total);
  }
  return "reading " + std::to_string(note.done) + " %";
}

}  // namespace room_tool
