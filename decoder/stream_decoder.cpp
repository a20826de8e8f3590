// SPDX-License-Identifier: Apache-2.0
// Walking a printer command stream command by command.
//
// The reader keeps what the printer keeps: the lines per block row from the
// last page header, the ink-subset selection in force, the vertical position
// in block rows, and how many raster blocks of the current row have arrived.
// A row with ink is one raster block per selected ink, in selection order; it
// is laid down at the current position, which then moves down one block row.
// Every count read from the stream is checked against the bytes actually
// present and against the caller's limits before it is used.
#include <algorithm>

#include "byte_text.h"
#include "corvane/stream_decoder.h"
#include "ink_letters.h"
#include "line_record.h"

namespace corvane::decode {
namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kParen = 0x28;
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kRasterBlock = 0x46;   // F
constexpr uint8_t kSelection = 0x4C;     // L
constexpr uint8_t kSkip = 0x65;          // e
constexpr uint8_t kHeaderFirst = 0x49;   // I
constexpr uint8_t kHeaderSecond = 0x4A;  // J
constexpr size_t kCommandHead = 5;       // 1B 28 letter count-lo count-hi
constexpr size_t kPageHeaderSize = 12;
constexpr int kMaxSkipRows = 0x7FFF;

// The command letters the printer knows.
bool IsCommandLetter(uint8_t letter) {
  return letter == kRasterBlock || letter == kSelection || letter == kSkip ||
         letter == kHeaderFirst || letter == kHeaderSecond;
}

// Whether a parameter byte count is one the command can carry.
bool IsParameterCount(uint8_t letter, size_t count) {
  switch (letter) {
    case kSelection:
      return count == 1 || count == 2 || count == 4 || count == 5 || count == 8;
    case kSkip:
      return count == 2;
    case kHeaderFirst:
    case kHeaderSecond:
      return count == 1;
    default:
      return true;
  }
}

std::string CommandName(uint8_t letter) {
  return std::string("ESC ( ") + static_cast<char>(letter);
}

// The entry for an ink in a list kept in kAllInks order, added when missing.
template <typename Entry>
Entry& EntryForInk(std::vector<Entry>& entries, Ink ink) {
  const auto before = [](const Entry& entry, Ink wanted) {
    return InkIndex(entry.ink) < InkIndex(wanted);
  };
  auto it = std::lower_bound(entries.begin(), entries.end(), ink, before);
  if (it == entries.end() || it->ink != ink) {
    Entry entry;
    entry.ink = ink;
    it = entries.insert(it, std::move(entry));
  }
  return *it;
}

class StreamReader {
 public:
  StreamReader(std::span<const uint8_t> data, const DecodeOptions& options)
      : data_(data), options_(options) {}

  // Reads the whole stream into pages.
  DecodeResult Read() {
    result_.stats.bytes = data_.size();
    while (cursor_ < data_.size() && ReadCommand()) {
    }
    if (result_.ok && rowBlocks_ > 0) {
      Fail(data_.size(), "stream ends inside a row: " + RowProgress());
    }
    return Finish();
  }

 private:
  DecodeResult Finish() {
    if (pageOpen_) ClosePage(false);
    return std::move(result_);
  }

  bool Fail(size_t at, std::string message) {
    result_.ok = false;
    result_.errorOffset = at;
    result_.error = std::move(message);
    return false;
  }

  std::string RowProgress() const {
    return std::to_string(rowBlocks_) + " of " + std::to_string(selection_.size()) +
           " raster blocks sent";
  }

  // Reads the command at the cursor and moves the cursor past it.
  bool ReadCommand() {
    const size_t at = cursor_;
    const size_t left = data_.size() - at;
    if (data_[at] == kFormFeed) {
      cursor_ = at + 1;
      return ReadFormFeed(at);
    }
    if (data_[at] != kEscape) {
      return Fail(at, "byte " + HexByte(data_[at]) + " does not start a command");
    }
    if (left > 1 && data_[at + 1] != kParen) {
      return Fail(at, "ESC is followed by " + HexByte(data_[at + 1]) + " instead of '('");
    }
    if (left > 2 && !IsCommandLetter(data_[at + 2])) {
      return Fail(at, "unknown command letter " + HexByte(data_[at + 2]));
    }
    if (left < kCommandHead) return Fail(at, "command is cut short by the end of the stream");
    const uint8_t letter = data_[at + 2];
    const size_t count = size_t{data_[at + 3]} | size_t{data_[at + 4]} << 8;
    if (!IsParameterCount(letter, count)) {
      return Fail(at, CommandName(letter) + " with " + std::to_string(count) + " parameter bytes");
    }
    if (left - kCommandHead < count) {
      return Fail(at, CommandName(letter) + " needs " + std::to_string(count) +
                          " parameter bytes; the stream has " +
                          std::to_string(left - kCommandHead));
    }
    const std::span<const uint8_t> parameters = data_.subspan(at + kCommandHead, count);
    cursor_ = at + kCommandHead + count;
    switch (letter) {
      case kHeaderFirst:
        return ReadPageHeader(at);
      case kHeaderSecond:
        return Fail(at, "ESC ( J outside a page header");
      case kSelection:
        return ReadSelection(at, parameters);
      case kSkip:
        return ReadSkip(at, parameters);
      default:
        return ReadRasterBlock(at, parameters);
    }
  }

  // A command that needs a page: refused before the first page header, and
  // after a form feed it opens the next page.
  bool EnterPage(size_t at, std::string_view what) {
    if (!headerSeen_) return Fail(at, std::string(what) + " before the first page header");
    if (!pageOpen_) OpenPage(at);
    return true;
  }

  // A command that may only come between rows.
  bool OutsideRow(size_t at, std::string_view what) {
    if (rowBlocks_ == 0) return true;
    return Fail(at, std::string(what) + " inside a row: " + RowProgress());
  }

  void OpenPage(size_t at) {
    Page page;
    page.offset = at;
    page.linesPerBlock = linesPerBlock_;
    result_.pages.push_back(std::move(page));
    pageOpen_ = true;
    pageMoved_ = false;
    position_ = 0;
  }

  void ClosePage(bool byFormFeed) {
    Page& page = result_.pages.back();
    page.blockRows = position_;
    page.heightLines = position_ * page.linesPerBlock;
    page.endedByFormFeed = byFormFeed;
    pageOpen_ = false;
  }

  // ESC ( I 01 followed by ESC ( J m: sets m lines per block row and, unless
  // the caller reads form-feed pages, starts a new page.
  bool ReadPageHeader(size_t at) {
    if (!OutsideRow(at, "page header")) return false;
    if (data_[at + kCommandHead] != 0x01) {
      return Fail(at, "page header: ESC ( I carries " + HexByte(data_[at + kCommandHead]) +
                          " instead of 0x01");
    }
    static constexpr uint8_t kSecondHead[] = {kEscape, kParen, kHeaderSecond, 0x01, 0x00};
    if (data_.size() - at < kPageHeaderSize) {
      return Fail(at, "page header is cut short by the end of the stream");
    }
    if (!std::equal(std::begin(kSecondHead), std::end(kSecondHead), data_.begin() + at + 6)) {
      return Fail(at, "page header: ESC ( I is not followed by ESC ( J with one parameter byte");
    }
    const int lines = data_[at + kPageHeaderSize - 1];
    cursor_ = at + kPageHeaderSize;
    ++result_.stats.commands.pageHeaders;
    headerSeen_ = true;
    if (options_.headerStartsPage || !pageOpen_) {
      if (pageOpen_) ClosePage(false);
      linesPerBlock_ = lines;
      OpenPage(at);
      return true;
    }
    if (lines != linesPerBlock_ && pageMoved_) {
      return Fail(at, "page header changes the lines per block row from " +
                          std::to_string(linesPerBlock_) + " to " + std::to_string(lines) +
                          " in the middle of a page");
    }
    linesPerBlock_ = lines;
    result_.pages.back().linesPerBlock = lines;
    return true;
  }

  bool ReadFormFeed(size_t at) {
    if (!OutsideRow(at, "form feed") || !EnterPage(at, "form feed")) return false;
    ++result_.stats.commands.formFeeds;
    ClosePage(true);
    return true;
  }

  bool ReadSelection(size_t at, std::span<const uint8_t> letters) {
    if (!OutsideRow(at, "ink-subset selection") || !EnterPage(at, "ink-subset selection")) {
      return false;
    }
    std::vector<Ink> inks;
    std::string names;
    for (const uint8_t letter : letters) {
      const std::optional<Ink> ink = InkFromLetter(letter);
      if (!ink) return Fail(at, "ink-subset selection names unknown ink " + HexByte(letter));
      inks.push_back(*ink);
      if (!names.empty()) names += ' ';
      names += InkName(*ink);
    }
    if (!IsKnownSelection(inks)) {
      return Fail(at, "ink-subset selection " + names + " is not one the printer knows");
    }
    ++result_.stats.commands.selections;
    selection_ = std::move(inks);
    return true;
  }

  bool ReadSkip(size_t at, std::span<const uint8_t> parameters) {
    if (!OutsideRow(at, "vertical skip") || !EnterPage(at, "vertical skip")) return false;
    // The row count is big-endian, unlike the parameter count before it.
    const int rows = parameters[0] << 8 | parameters[1];
    if (rows < 1 || rows > kMaxSkipRows) {
      return Fail(at, "vertical skip of " + std::to_string(rows) +
                          " block rows; a skip moves 1 to 32767 rows");
    }
    if (!FitsPage(position_ + rows)) {
      return Fail(at, "vertical skip takes the page past " + std::to_string(options_.maxPageLines) +
                          " lines");
    }
    ++result_.stats.commands.skips;
    result_.stats.rowsSkipped += static_cast<uint64_t>(rows);
    position_ += rows;
    pageMoved_ = true;
    return true;
  }

  // Whether a page that reaches down to this block row stays within the limit.
  bool FitsPage(int64_t blockRows) const {
    return blockRows * linesPerBlock_ <= options_.maxPageLines;
  }

  // One plane's block of the current row: no records at all for a plane
  // without ink, otherwise exactly one record per line of the block row.
  bool ReadRasterBlock(size_t at, std::span<const uint8_t> payload) {
    if (!EnterPage(at, "raster block")) return false;
    if (selection_.empty()) return Fail(at, "raster block before any ink-subset selection");
    if (linesPerBlock_ == 0) {
      return Fail(at, "raster block on a page whose header gives 0 lines per block row");
    }
    if (rowBlocks_ == 0) {
      if (!FitsPage(position_ + 1)) {
        return Fail(at,
                    "row takes the page past " + std::to_string(options_.maxPageLines) + " lines");
      }
      rowInked_ = false;
    }
    const Ink ink = selection_[rowBlocks_];
    const size_t base = at + kCommandHead;
    Plane& plane = EntryForInk(result_.pages.back().planes, ink);
    PlaneStats& stats = EntryForInk(result_.stats.planes, ink);
    bool blockInked = false;
    size_t cursor = 0;
    for (int record = 0; !payload.empty() && record < linesPerBlock_; ++record) {
      if (cursor == payload.size()) {
        return Fail(at, "raster block ends after " + std::to_string(record) + " of " +
                            std::to_string(linesPerBlock_) + " line records");
      }
      const size_t recordStart = cursor;
      if (std::optional<RecordFault> fault =
              DecodeLineRecord(payload, cursor, options_.maxLineBytes, line_)) {
        return Fail(base + fault->at, std::move(fault->message));
      }
      const auto inked = std::count_if(line_.begin(), line_.end(), [](uint8_t b) { return b; });
      if (inked == 0) continue;
      if (line_.size() > options_.maxTotalBytes - totalBytes_) {
        return Fail(base + recordStart,
                    "decoded lines exceed " + std::to_string(options_.maxTotalBytes) + " bytes");
      }
      totalBytes_ += line_.size();
      plane.lines.push_back(
          {position_ * linesPerBlock_ + record, plane.bytes.size(), line_.size()});
      plane.bytes.insert(plane.bytes.end(), line_.begin(), line_.end());
      ++stats.inkedLines;
      stats.decodedBytes += line_.size();
      stats.inkedBytes += static_cast<uint64_t>(inked);
      blockInked = true;
    }
    if (cursor != payload.size()) {
      return Fail(base + cursor, "raster block continues after its last line record (" +
                                     std::to_string(linesPerBlock_) + " per block row)");
    }
    ++result_.stats.commands.rasterBlocks;
    ++stats.blocks;
    if (!blockInked) ++stats.blankBlocks;
    rowInked_ = rowInked_ || blockInked;
    if (++rowBlocks_ == selection_.size()) {
      rowBlocks_ = 0;
      ++position_;
      pageMoved_ = true;
      ++result_.stats.rowsPrinted;
      if (!rowInked_) ++result_.stats.rowsWithoutInk;
    }
    return true;
  }

  std::span<const uint8_t> data_;
  const DecodeOptions& options_;
  DecodeResult result_;
  size_t cursor_ = 0;
  bool headerSeen_ = false;
  int linesPerBlock_ = 0;
  std::vector<Ink> selection_;
  bool pageOpen_ = false;
  // Whether the open page has printed or skipped a row.
  bool pageMoved_ = false;
  // Vertical position on the open page, in block rows.
  int64_t position_ = 0;
  // Raster blocks of the current row received so far.
  size_t rowBlocks_ = 0;
  bool rowInked_ = false;
  uint64_t totalBytes_ = 0;
  std::vector<uint8_t> line_;
};

}  // namespace

DecodeResult DecodeStream(const uint8_t* data, size_t size, const DecodeOptions& options) {
  return DecodeStream(std::span<const uint8_t>(data, data ? size : 0), options);
}

DecodeResult DecodeStream(std::span<const uint8_t> data, const DecodeOptions& options) {
  return StreamReader(data, options).Read();
}

DecodeResult DecodePieces(std::span<const std::span<const uint8_t>> pieces,
                          const DecodeOptions& options) {
  std::vector<uint8_t> joined;
  for (const std::span<const uint8_t> piece : pieces) {
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  return DecodeStream(joined, options);
}

}  // namespace corvane::decode
