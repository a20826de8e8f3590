// SPDX-License-Identifier: Apache-2.0
// Driving one job through a loaded build and handing its stream to a sink.
//
// Every producing call is followed by the same three steps: every piece of
// the list goes to the sink in order, then the acknowledgement. The writer
// checks every result and stops at the first failure: a call the module
// refuses, or a sink that cannot take the bytes. After that every method
// fails with the first error, so a host can never report a job whose stream
// was cut short as printed.
#include <algorithm>
#include <string>

#include "corvane/host/module.h"

namespace corvane::host {
namespace {

// Raster lines per block row: 16 in every print mode of both builds.
constexpr int32_t kLinesPerBlock = 16;
// The module's output list never holds more entries than this.
constexpr int16_t kMaxEntries = 110;

std::string Failed(const char* call, int16_t result) {
  return std::string(call) + " failed: " + ResultName(result);
}

}  // namespace

std::string ResultName(int16_t result) {
  const char* name = nullptr;
  switch (result) {
    case ResultOk:
      name = "ResultOk";
      break;
    case ResultOpened:
      name = "ResultOpened";
      break;
    case ResultOpenFailed:
      name = "ResultOpenFailed";
      break;
    case ResultRefused:
      name = "ResultRefused";
      break;
    case ResultNoMemory:
      name = "ResultNoMemory";
      break;
    case ResultOutOfOrder:
      name = "ResultOutOfOrder";
      break;
    case ResultPhaseInvalid:
      name = "ResultPhaseInvalid";
      break;
    default:
      name = "an unknown result";
      break;
  }
  return std::string(name) + " (" + std::to_string(result) + ")";
}

StreamWriter::StreamWriter(const ModuleLibrary& module, ByteSink sink)
    : module_(module), sink_(std::move(sink)) {}

StreamWriter::~StreamWriter() {
  if (job_) module_.Close(&job_);
}

bool StreamWriter::Fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  return false;
}

bool StreamWriter::Usable(const char* method) {
  if (!error_.empty()) return false;
  if (!job_) return Fail(std::string(method) + ": no job is open (call BeginJob first)");
  return true;
}

bool StreamWriter::BeginJob(const JobSettings& settings, int16_t modelIdentifier) {
  if (!error_.empty()) return false;
  if (job_) return Fail("BeginJob: a job is already open (call Finish first)");
  if (!sink_) return Fail("BeginJob: the writer has no sink for the stream");
  const int16_t opened = module_.Open(&job_);
  if (opened != ResultOpened) {
    job_ = nullptr;
    return Fail(Failed("OutputOpen", opened) + " (out of memory?)");
  }
  const int16_t result = module_.InitTwo(&job_, &settings, modelIdentifier);
  if (result < 0) {
    module_.Close(&job_);
    job_ = nullptr;
    return Fail(Failed("OutputInitTwo", result) +
                (result == ResultRefused
                     ? ": the build " + module_.path +
                           " has no print mode for these settings, or is not the build of model " +
                           std::to_string(modelIdentifier)
                     : std::string()));
  }
  formFeed_ = settings.formFeedMode == 1;
  pageOpen_ = false;
  return true;
}

bool StreamWriter::BeginPage(const JobSettings& settings) {
  if (!Usable("BeginPage")) return false;
  if (pageOpen_) return Fail("BeginPage: the page before was not ended (call EndPage)");
  const int16_t result = module_.InitPart(&job_, &settings);
  if (result < 0) return Fail(Failed("OutputInitPart", result));
  pageOpen_ = true;
  pageLines_ = 0;
  return true;
}

bool StreamWriter::WriteLine(const LineInput& line) {
  if (!Usable("WriteLine")) return false;
  if (!pageOpen_) return Fail("WriteLine: no page is open (call BeginPage first)");
  OutputDescriptor* list = nullptr;
  const int16_t result = module_.ProduceThree(&job_, &line, &list);
  if (result < 0) {
    return Fail(Failed("OutputProduceThree", result) + " for line " +
                std::to_string(line.lineNumber));
  }
  if (!Send(list, "OutputProduceThree")) return false;
  pageLines_ = std::max(pageLines_, line.lineNumber + 1);
  return Complete();
}

bool StreamWriter::EndPage(int32_t formLength) {
  if (!Usable("EndPage")) return false;
  if (!pageOpen_) return Fail("EndPage: no page is open (call BeginPage first)");
  OutputDescriptor* list = nullptr;
  if (formFeed_) {
    // The module lists the page's last block row only when it lies inside
    // the form; a form that ends above a line already written would drop
    // that line without a word, so it is refused.
    const int32_t written = (pageLines_ + kLinesPerBlock - 1) / kLinesPerBlock * kLinesPerBlock;
    if (formLength < 0 ||
        (formLength > 0 && formLength / kLinesPerBlock * kLinesPerBlock < written)) {
      return Fail("EndPage: a form of " + std::to_string(formLength) +
                  " lines is shorter than the page's " + std::to_string(pageLines_) +
                  " lines; give at least " + std::to_string(written) + " (or 0 for the page)");
    }
    const int32_t length = formLength > 0 ? formLength : written;
    const int16_t result = module_.FormFeedThree(&job_, &list, length);
    if (result < 0) return Fail(Failed("OutputFormFeedThree", result));
    if (!Send(list, "OutputFormFeedThree")) return false;
  } else {
    const int16_t result = module_.FlushThree(&job_, &list);
    if (result < 0) return Fail(Failed("OutputFlushThree", result));
    if (!Send(list, "OutputFlushThree")) return false;
  }
  pageOpen_ = false;
  return Complete();
}

bool StreamWriter::Finish() {
  if (!Usable("Finish")) {
    if (job_) {
      module_.Close(&job_);
      job_ = nullptr;
    }
    return false;
  }
  bool ok = true;
  if (pageOpen_) {
    ok = Fail("Finish: the last page was not ended (call EndPage first)");
  } else if (formFeed_) {
    OutputDescriptor* list = nullptr;
    const int16_t result = module_.FlushThree(&job_, &list);
    ok = result >= 0 ? Send(list, "OutputFlushThree") && Complete()
                     : Fail(Failed("OutputFlushThree", result));
  }
  module_.Close(&job_);
  job_ = nullptr;
  return ok;
}

bool StreamWriter::Send(OutputDescriptor* list, const char* call) {
  if (!list) return Fail(std::string(call) + " gave no output list");
  if (list->count < 0 || list->count > kMaxEntries || (list->count > 0 && !list->entries)) {
    return Fail(std::string(call) + " gave a malformed output list of " +
                std::to_string(list->count) + " entries");
  }
  for (int16_t i = 0; i < list->count; ++i) {
    const OutputEntry& entry = list->entries[i];
    if (entry.length == 0) continue;
    if (!entry.data) return Fail(std::string(call) + " listed a piece without bytes");
    if (!sink_(entry.data, entry.length)) {
      return Fail(std::string(call) + ": the stream could not be written (" +
                  std::to_string(entry.length) + " bytes after " + std::to_string(bytes_) +
                  " refused by the output)");
    }
    bytes_ += entry.length;
  }
  return true;
}

bool StreamWriter::Complete() {
  const int16_t result = module_.CompleteThree(&job_);
  if (result < 0) return Fail(Failed("OutputCompleteThree", result));
  return true;
}

}  // namespace corvane::host
