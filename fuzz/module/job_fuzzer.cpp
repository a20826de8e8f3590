// SPDX-License-Identifier: Apache-2.0
// A coverage-guided fuzzer for whole jobs. The input is a script of calls:
// open, settings of any bytes, pages of lines whose numbers, extents and data
// come from the input, calls in any order, form-feed jobs, and allocation
// failures at chosen points. After every producing call the handed-out pieces
// are copied; they must stay unchanged until the acknowledgement, and every
// stream a job hands out must decode as well-formed. Memory errors and leaks
// are left to the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "config/model_data.h"
#include "core/allocation_seam.h"
#include "corvane/output.h"
#include "corvane/stream_decoder.h"

namespace {

// Reads the script; past its end every read gives zero.
class Script {
 public:
  Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int16_t Int16() { return static_cast<int16_t>(Byte() | (Byte() << 8)); }
  int32_t Int32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "job fuzzer: %s\n", what);
  std::abort();
}

// Settings either from a list of print modes that work in both builds, with
// a width and page-end mode from the script, or eight raw fields.
JobSettings ReadSettings(Script& script) {
  struct Preset {
    int16_t media, quality, inkSet, mono, selectorA, selectorB;
  };
  static constexpr Preset kPresets[] = {
      {0, 15, 1, 0, 0, 0},  {0, 10, 1, 0, 0, 0}, {0, 5, 1, 0, 0, 0},   {0, 15, 2, 2, 0, 0},
      {0, 15, 4, 0, 0, 0},  {0, 10, 4, 1, 0, 1}, {0, 5, 4, 0, 0, 0},   {51, 0, 1, 0, 0, 0},
      {28, 10, 4, 1, 1, 0}, {7, 5, 4, 0, 0, 0},  {162, 5, 1, 0, 0, 0}, {51, 0, 4, 1, 1, 0},
  };
  JobSettings settings;
  std::memset(&settings, 0, sizeof settings);
  const uint8_t kind = script.Byte();
  if (kind < 224) {
    const Preset& p = kPresets[kind % std::size(kPresets)];
    settings.mediaCode = p.media;
    settings.quality = p.quality;
    settings.inkSet = p.inkSet;
    settings.monoSelect = p.mono;
    settings.selectorA = p.selectorA;
    settings.selectorB = p.selectorB;
    settings.rasterWidth = static_cast<int16_t>(1 + script.Byte() * 4 + (script.Byte() & 3));
    settings.formFeedMode = static_cast<int16_t>((kind & 0x10) ? 1 : 0);
  } else {
    settings.mediaCode = script.Int16();
    settings.monoSelect = script.Int16();
    settings.formFeedMode = script.Int16();
    settings.quality = script.Int16();
    settings.inkSet = script.Int16();
    settings.selectorA = script.Int16();
    settings.selectorB = script.Int16();
    settings.rasterWidth = script.Int16();
  }
  return settings;
}

// The lines of one call, in buffers sized exactly for what each record
// describes, so that any read or write beyond them is caught.
struct FuzzLine {
  LineInput input;
  std::vector<std::unique_ptr<uint8_t[]>> buffers;
};

void ReadLine(Script& script, int32_t* lastLine, FuzzLine* line) {
  std::memset(&line->input, 0, sizeof line->input);
  const uint8_t step = script.Byte();
  if (step == 0xFF) {
    line->input.lineNumber = script.Int32();
  } else {
    // Modular arithmetic: a script may walk past either end of the range.
    const uint32_t delta = static_cast<uint32_t>((step & 0x3F) - (step >> 6 == 3 ? 8 : 0));
    line->input.lineNumber = static_cast<int32_t>(static_cast<uint32_t>(*lastLine) + delta);
  }
  *lastLine = line->input.lineNumber;
  for (int p = 0; p < 5; ++p) {
    PlaneLine& plane = line->input.planeLines[p];
    const uint8_t shape = script.Byte();
    if (shape % 5 == 0) continue;  // null data
    plane.end = static_cast<int16_t>(script.Byte() * 8 + (shape >> 5));
    if (shape & 0x08) plane.end = script.Int16();
    plane.start = (shape & 0x04) ? static_cast<int16_t>(script.Byte() - 16) : 0;
    plane.tail = (shape & 0x02) ? static_cast<int16_t>(script.Byte() - 16) : 0;
    // Room for every pixel of the line at the deepest depth, 4 bits.
    const int32_t pixels = plane.end > 0 ? plane.end : 0;
    const size_t bytes = static_cast<size_t>((pixels * 4 + 7) / 8);
    auto buffer = std::make_unique<uint8_t[]>(bytes);
    const uint8_t fill = script.Byte();
    for (size_t i = 0; i < bytes; ++i) {
      buffer[i] = (fill & 0x80) ? script.Byte() : static_cast<uint8_t>(i % (fill | 1) ? 0 : fill);
    }
    plane.data = buffer.get();
    line->buffers.push_back(std::move(buffer));
  }
}

// A job under test and the list the host holds.
class FuzzedJob {
 public:
  ~FuzzedJob() { Close(); }

  void Open() {
    if (handle_ != nullptr) return;
    const int16_t result = OutputOpen(&handle_);
    if (result != ResultOpened && result != ResultOpenFailed) Fail("OutputOpen result");
    if ((result == ResultOpened) != (handle_ != nullptr)) Fail("OutputOpen handle");
  }

  void Close() {
    if (handle_ == nullptr) return;
    CheckHeldList();
    OutputClose(&handle_);
    handle_ = nullptr;
    held_.clear();
    CheckStream();
  }

  // Checks the pieces the host still holds, then runs a call that may hand
  // out a list.
  template <typename Call>
  void Produce(Call call) {
    CheckHeldList();
    OutputDescriptor* const sentinel = reinterpret_cast<OutputDescriptor*>(&held_);
    OutputDescriptor* list = sentinel;
    const int16_t result = call(&list);
    if (result < 0) {
      if (list != sentinel) Fail("a refused call wrote the list pointer");
      return;
    }
    if (result != ResultOk || list == nullptr || list == sentinel) Fail("successful call's list");
    if (list->count < 0 || list->count > 110) Fail("list count out of range");
    held_.clear();
    for (int16_t i = 0; i < list->count; ++i) {
      const OutputEntry& entry = list->entries[i];
      if (entry.data == nullptr || entry.length == 0) Fail("empty piece");
      held_.push_back({entry.data, std::vector<uint8_t>(entry.data, entry.data + entry.length)});
      stream_.insert(stream_.end(), entry.data, entry.data + entry.length);
    }
  }

  void Complete() {
    CheckHeldList();
    if (OutputCompleteThree(&handle_) == ResultOk) held_.clear();
  }

  CorvaneJob** handle() { return &handle_; }

  void CheckHeldList() const {
    for (const Held& piece : held_) {
      if (std::memcmp(piece.data, piece.copy.data(), piece.copy.size()) != 0) {
        Fail("a listed piece changed before its acknowledgement");
      }
    }
  }

 private:
  struct Held {
    const uint8_t* data;
    std::vector<uint8_t> copy;
  };

  // Everything the job handed out must read as a well-formed stream.
  void CheckStream() {
    corvane::decode::DecodeOptions options;
    options.maxTotalBytes = uint64_t{1} << 28;
    options.maxPageLines = int64_t{1} << 31;
    const corvane::decode::DecodeResult result =
        corvane::decode::DecodeStream(stream_.data(), stream_.size(), options);
    if (!result.ok) {
      std::fprintf(stderr, "stream of %zu bytes: %s at %zu\n", stream_.size(), result.error.c_str(),
                   result.errorOffset);
      Fail("malformed stream");
    }
    stream_.clear();
  }

  CorvaneJob* handle_ = nullptr;
  std::vector<Held> held_;
  std::vector<uint8_t> stream_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Script script(data, size);
  corvane::AllocationSeamReset();
  {
    FuzzedJob job;
    int32_t lastLine = -1;
    int16_t model = 0;
    int calls = 0;
    while (!script.done() && ++calls < 4000) {
      switch (script.Byte() % 11) {
        case 0:
          job.Open();
          break;
        case 1: {
          const JobSettings settings = ReadSettings(script);
          const uint8_t choice = script.Byte();
          // Mostly this build's own identifier, sometimes the other build's.
          const int16_t other = corvane::ModelIdentifier == ModelIdentifierCorvaneA
                                    ? ModelIdentifierCorvaneB
                                    : ModelIdentifierCorvaneA;
          model =
              choice < 200 ? (choice % 4 != 3 ? corvane::ModelIdentifier : other) : script.Int16();
          (void)OutputInitTwo(job.handle(), &settings, model);
          break;
        }
        case 2: {
          const JobSettings settings = ReadSettings(script);
          (void)OutputInitPart(job.handle(), &settings);
          lastLine = -1;
          break;
        }
        case 3:
        case 4: {
          FuzzLine line;
          ReadLine(script, &lastLine, &line);
          job.Produce([&](OutputDescriptor** list) {
            return OutputProduceThree(job.handle(), &line.input, list);
          });
          break;
        }
        case 5:
          job.Complete();
          break;
        case 6:
          job.Produce(
              [&](OutputDescriptor** list) { return OutputFlushThree(job.handle(), list); });
          break;
        case 7: {
          const int32_t formLength = script.Byte() < 128 ? script.Byte() * 4 : script.Int32();
          job.Produce([&](OutputDescriptor** list) {
            return OutputFormFeedThree(job.handle(), list, formLength);
          });
          break;
        }
        case 8:
          job.Close();
          break;
        case 9: {
          const uint8_t countdown = script.Byte();
          corvane::AllocationSeamFailAt(countdown % 64, countdown >= 224);
          break;
        }
        default:
          if (OutputInit() != ResultRefused || OutputComplete() != ResultRefused) {
            Fail("a retired entry point did not refuse");
          }
          job.CheckHeldList();
          break;
      }
    }
    corvane::AllocationSeamReset();
  }
  return 0;
}
