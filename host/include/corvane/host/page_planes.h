// SPDX-License-Identifier: Apache-2.0
// From contone pixels to the module's planes, one raster line at a time.
//
// A PlaneMaker is made for one print mode, one pixel format and one width.
// Each call takes one line of the page's pixels, separates it into the mode's
// inks and halftones every plane, and gives back the LineInput that
// OutputProduceThree takes, pointing into the maker's own buffers (valid until
// the next call; the module may clean them in the eight-plane mode, which is
// why they are not const). MakeLines does the same for a band of lines at
// once, which lets the threads run through the band without meeting at
// every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/host/halftone.h"
#include "corvane/host/print_modes.h"
#include "corvane/host/separation.h"
#include "corvane/output.h"

namespace corvane::host {

// Threads that several PlaneMakers share: the pages of a job made side by
// side, each maker's band is worked on by the caller and by whichever of
// these threads are free, so that the last page of a job, or a single one,
// gets every thread the others no longer need. Made by MakeSharedThreads;
// it outlives the makers that use it (they hold it).
class SharedThreads;
// A pool of `threads` threads (1 .. 256) beyond the callers'; nothing for
// a count outside that. With mostAtWork above 0, no more than that many
// threads make planes at once, the makers' callers inside a band counted
// among them: a pool as large as a job's whole budget then gives all of it
// to a single page, and none beyond it while every page worker has a band.
std::shared_ptr<SharedThreads> MakeSharedThreads(int threads, int mostAtWork = 0);

struct PlaneMakerOptions {
  HalftoneMethod halftone = HalftoneMethod::Diffusion;
  ColourOptions colour;
  // Threads a line is worked on, 1 .. 64 (1 = the caller's alone): the line
  // is separated in spans and its planes halftoned side by side. The planes
  // are the same for every number of threads.
  int threads = 1;
  // When set, the band is cut into `threads` parts that the caller and the
  // shared threads work on, instead of the maker's own threads; while other
  // makers are at work too, a band whose lines are light (white, text) is
  // made by the caller alone, whose threads' hand-overs would cost more.
  std::shared_ptr<SharedThreads> sharedThreads;
};

// The most lines one MakeLines call takes.
inline constexpr int kMostBandLines = 64;

class PlaneMaker {
 public:
  virtual ~PlaneMaker() = default;
  // Makes the planes of one line. pixels holds byteCount bytes, at least
  // LineBytesOf(format, width); a shorter line is refused. On success fills
  // *line (lineNumber as given, every source plane's PlaneLine: the whole
  // width, start 0, tail 0) and returns true; otherwise sets *error.
  virtual bool MakeLine(const void* pixels, size_t byteCount, int32_t lineNumber, LineInput* line,
                        std::string* error) = 0;
  // Makes the planes of lineCount (1 .. kMostBandLines) consecutive lines of
  // the page, the first numbered firstLineNumber: line i's pixels start at
  // pixels + i * lineStride, and byteCount bytes are readable from pixels,
  // at least (lineCount - 1) * lineStride + LineBytesOf(format, width);
  // lineStride is at least LineBytesOf(format, width). The planes are
  // exactly those of lineCount MakeLine calls. On success fills lines[0 ..
  // lineCount - 1] as MakeLine fills one (all valid until the next call)
  // and returns true; otherwise sets *error and writes nothing.
  // MakePlaneMaker's makers take every band. A maker of another program's
  // own that does not override this takes one line at a time: a band of one
  // line goes to MakeLine, a longer band is refused.
  virtual bool MakeLines(const void* pixels, size_t byteCount, [[maybe_unused]] size_t lineStride,
                         int lineCount, int32_t firstLineNumber, LineInput* lines,
                         std::string* error) {
    if (lineCount == 1) return MakeLine(pixels, byteCount, firstLineNumber, lines, error);
    if (error) *error = "this plane maker takes one line at a time";
    return false;
  }
  // Starts a new page (halftoners forget the lines above).
  virtual void StartPage() = 0;
};

// Nothing, with *error set, for a width outside 1 .. 32767, an unknown pixel
// format, a profile that does not load, an invalid mode, or threads outside
// 1 .. 64.
std::unique_ptr<PlaneMaker> MakePlaneMaker(const PrintMode& mode, PixelFormat format, int width,
                                           const PlaneMakerOptions& options, std::string* error);

}  // namespace corvane::host
