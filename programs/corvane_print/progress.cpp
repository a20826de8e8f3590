// SPDX-License-Identifier: Apache-2.0
// Progress lines and bars on standard error.
#include "progress.h"

#include <cinttypes>

namespace corvane::print {
namespace {

// Turns page events into text on the given stream. On a terminal, a bar is redrawn over itself
// until the page's final line replaces it; elsewhere, just the final lines appear. PageStarted
// stores the line count and job page that the later calls rely on, so it must come first for each
// page. barShown_ records that the cursor stands after an unfinished bar, which other output must
// first erase or end.
constexpr int kBarWidth = 40;

}  // namespace

// The unit is chosen before rounding, so 1536 gives "1.5 KB" and 1048575 still gives "1024.0 KB".
std::string ByteCount(uint64_t bytes) {
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%" PRIu64 " B", bytes);
  } else if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  }
  return text;
}

Progress::Progress(std::FILE* out, bool terminal, bool quiet)
    : out_(out), terminal_(terminal), quiet_(quiet) {}

void Progress::PageStarted(int page, int jobPage, int lines) {
  lines_ = lines;
  jobPage_ = jobPage;
  // No percentage equals -1, so the bar at 0% is drawn.
  lastPercent_ = -1;
  if (terminal_) LinesWritten(page, 0);
}

void Progress::LinesWritten(int page, int linesDone) {
  if (quiet_ || !terminal_ || lines_ <= 0) return;
  // Widened to 64 bits so that the multiplication by 100 cannot overflow an int.
  const int percent = static_cast<int>(int64_t{linesDone} * 100 / lines_);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  // With 50 of 200 lines done, percent is 25 and 10 of the 40 places are filled; the precision
  // cuts the string of marks and the field width pads the rest.
  const int filled = percent * kBarWidth / 100;
  std::fprintf(out_, "\rpage %d [%-*.*s] %3d%%  %d/%d lines", page, kBarWidth, filled,
               "########################################", percent, linesDone, lines_);
  std::fflush(out_);
  barShown_ = true;
}

void Progress::PageFinished(int page, int knownTotal, int lines, uint64_t bytes, double seconds) {
  if (quiet_) return;
  if (barShown_) std::fputs("\r\033[K", out_);
  barShown_ = false;
  std::fprintf(out_, "page %d", page);
  if (knownTotal > 0) std::fprintf(out_, " of %d", knownTotal);
  if (jobPage_ != page) std::fprintf(out_, " (job page %d)", jobPage_);
  std::fprintf(out_, ": %d lines, %s, %.2f s\n", lines, ByteCount(bytes).c_str(), seconds);
  std::fflush(out_);
}

void Progress::Summary(int pages, uint64_t bytes, const std::string& output, double seconds) {
  if (quiet_) return;
  Interrupt();
  std::fprintf(out_, "printed %d page%s (%s) to %s in %.2f s\n", pages, pages == 1 ? "" : "s",
               ByteCount(bytes).c_str(), output.c_str(), seconds);
  std::fflush(out_);
}

void Progress::Note(const std::string& text) {
  if (quiet_) return;
  Interrupt();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void Progress::Interrupt() {
  if (!barShown_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  barShown_ = false;
}

}  // namespace corvane::print
