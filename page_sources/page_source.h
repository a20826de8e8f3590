// SPDX-License-Identifier: Apache-2.0
// Where a job's pages come from: images decoded and placed on the paper,
// the built-in test page, or (in corvane-print) documents rendered by
// Ghostscript.
//
// Every source delivers whole pages of the paper at the print resolution,
// top line first, one line at a time, so that the program never holds a
// page; the pixel format is the one the source decodes to (8-bit CMYK or
// RGB from Ghostscript, the image's own for images).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/host/separation.h"

namespace corvane::process {
class StopRequest;
}

namespace corvane::print {

// Exit codes of corvane-print, also used to classify a source's failure.
enum ExitCode : int {
  kExitPrinted = 0,
  kExitFailed = 1,       // failed while printing (module, output)
  kExitUsage = 2,        // bad options or a combination no mode prints
  kExitUnreadable = 3,   // an input that is missing, unreadable or malformed
  kExitGhostscript = 4,  // Ghostscript failed or is missing
  kExitIncomplete = 5,   // printed, but the input was damaged: the print may be incomplete
};

struct Paper {
  std::string name;  // "a4", "letter", "legal" or "210x297mm"
  double widthMm = 0;
  double heightMm = 0;
};
// a4, letter, legal or WIDTHxHEIGHTmm (for example 100x150mm).
std::optional<Paper> PaperByName(std::string_view name, std::string* error);

// Fit: each image as large as the paper allows, aspect kept, centred.
// ActualSize: each image at its own resolution (72 dpi when it states none),
// centred; an image larger than the paper is refused with kExitUsage.
enum class Placement : uint8_t { Fit, ActualSize };

struct RenderRequest {
  int resolution = 600;  // dots per inch, both directions
  Paper paper;
  Placement placement = Placement::Fit;  // images only; documents are laid out by Ghostscript
  std::string ghostscript;               // path of gs; empty: found on PATH
  // What Ghostscript renders documents to: Gray8, Rgb8 (the default) or
  // Cmyk8. Images keep their own format.
  host::PixelFormat documentFormat = host::PixelFormat::Rgb8;
  // How many Ghostscript processes may render the pages of one PDF side by
  // side (1: a single process renders the document in order).
  int documentProcesses = 1;
  // How Ghostscript's CMYK rendering makes the black of RGB and grey:
  // black ink alone for every neutral, or the separation's rich black.
  host::BlackChoice black = host::BlackChoice::Ink;
  // The most bytes one input may hold (a file, or what a stream delivers).
  uint64_t maxInputBytes = uint64_t{1} << 30;
  // The address space each Ghostscript process may take (0: no limit).
  uint64_t ghostscriptMemoryBytes = uint64_t{4} << 30;
  // Watched by every wait for input and by long decodes: once requested,
  // the source stops with a failure. Null: never stopped.
  const process::StopRequest* stop = nullptr;
  // Page pixels: the paper at the resolution, rounded down.
  int PageWidth() const;
  int PageHeight() const;
};

struct SourceFailure {
  int exitCode = kExitFailed;
  std::string message;  // what went wrong and, where it helps, what to do
};

enum class InputKind : uint8_t { Pdf, PostScript, Eps, Png, Jpeg, Tiff, Pnm, Unknown };
// Recognises an input by its first bytes, never by its name.
InputKind DetectInputKind(const uint8_t* bytes, size_t size);
std::string_view InputKindName(InputKind kind);

struct PageInfo {
  host::PixelFormat format = host::PixelFormat::Rgb8;
  int width = 0;                    // always RenderRequest::PageWidth()
  int height = 0;                   // always RenderRequest::PageHeight()
  std::vector<uint8_t> iccProfile;  // the input's embedded profile, if any
};

// Something a source wants the person printing to know, though the pages
// print: a road not taken, or damage in the input.
struct SourceWarning {
  std::string message;
  bool incomplete = false;  // the input was damaged: the print may be incomplete
};

class PageSource {
 public:
  virtual ~PageSource() = default;
  // What the source has to say so far, each said once (the default: nothing).
  virtual std::vector<SourceWarning> TakeWarnings() { return {}; }
  // Opens the next page. Returns false at the end (failure->message empty)
  // or when the page cannot be read (message set).
  virtual bool NextPage(PageInfo* page, SourceFailure* failure) = 0;
  // Reads the next line of the current page into line, which holds
  // host::LineBytesOf(page.format, page.width) bytes.
  virtual bool ReadLine(uint8_t* line, SourceFailure* failure) = 0;

  // A source whose pages can be read by several threads at once has more
  // than one lane: page i of the source (from 0) comes from lane
  // i % LaneCount(), each lane giving its pages in order. A lane is read by
  // one thread at a time, different lanes by different threads; the calls
  // mean what NextPage and ReadLine mean, for the lane's own pages. Lane 0
  // of a source with one lane is the source itself. Sequential reading
  // (NextPage, ReadLine) and reading by lanes are not mixed.
  virtual int LaneCount() const { return 1; }
  virtual bool NextPageOfLane([[maybe_unused]] int lane, PageInfo* page, SourceFailure* failure) {
    return NextPage(page, failure);
  }
  virtual bool ReadLineOfLane([[maybe_unused]] int lane, uint8_t* line, SourceFailure* failure) {
    return ReadLine(line, failure);
  }
};

// The built-in test page: colour bars, grey and colour ramps, fine lines,
// text and registration marks, drawn by our own code at the resolution.
std::unique_ptr<PageSource> OpenTestPage(const RenderRequest& request);

}  // namespace corvane::print
