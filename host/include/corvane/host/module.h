// SPDX-License-Identifier: Apache-2.0
// The module as a host uses it: loaded at run time, driven job by job, its
// output pieces handed to a sink in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/host/print_modes.h"
#include "corvane/output.h"

namespace corvane::host {

// The fourteen exports of one loaded build (only the eight working ones are
// kept). The library stays loaded while the ModuleLibrary lives.
class ModuleLibrary {
 public:
  // Loads the build from path (a file name, or a path containing '/').
  // Nothing, with *error set, when it does not load or lacks an export.
  static std::unique_ptr<ModuleLibrary> Load(const std::string& path, std::string* error);
  // Looks for lib<LibraryName(family)>.so in each of the directories, in
  // order, and loads the first found.
  static std::unique_ptr<ModuleLibrary> LoadFamily(Family family,
                                                   const std::vector<std::string>& directories,
                                                   std::string* error);
  ~ModuleLibrary();

  int16_t (*Open)(CorvaneJob**) = nullptr;
  int16_t (*InitTwo)(CorvaneJob**, const JobSettings*, int16_t) = nullptr;
  int16_t (*InitPart)(CorvaneJob**, const JobSettings*) = nullptr;
  int16_t (*ProduceThree)(CorvaneJob**, const LineInput*, OutputDescriptor**) = nullptr;
  int16_t (*CompleteThree)(CorvaneJob**) = nullptr;
  int16_t (*FlushThree)(CorvaneJob**, OutputDescriptor**) = nullptr;
  int16_t (*FormFeedThree)(CorvaneJob**, OutputDescriptor**, int32_t) = nullptr;
  void (*Close)(CorvaneJob**) = nullptr;
  std::string path;

 private:
  ModuleLibrary() = default;
  void* handle_ = nullptr;
};

// Where the pieces of a stream go. Returns false when they could not be
// written; the writer then fails the job.
using ByteSink = std::function<bool(const uint8_t* data, size_t size)>;

// Drives one job through a loaded build. Every method returns true on
// success; on failure it returns false and error() says which call failed,
// with the module's result code by name. The first failure (a call the
// module refuses, or a sink that returns false) is final: every later call
// returns false and error() keeps that first message, so a stream cut short
// is never reported as written. The job is closed by the destructor or
// Finish; after a successful Finish the writer may begin another job. The
// ModuleLibrary must outlive the writer.
class StreamWriter {
 public:
  StreamWriter(const ModuleLibrary& module, ByteSink sink);
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  bool BeginJob(const JobSettings& settings, int16_t modelIdentifier);
  bool BeginPage(const JobSettings& settings);
  bool WriteLine(const LineInput& line);  // produce, send the pieces, complete
  // Ends the page: flush, or in a form-feed job a form feed of formLength
  // raster lines; sends the pieces and completes. In a form-feed job a
  // formLength of 0 is the page as written (its last line rounded up to a
  // whole block row), and a form shorter than that is refused, since the
  // module would drop the lines below it; a normal job ignores formLength.
  bool EndPage(int32_t formLength = 0);
  // Ends the job (a form-feed job flushes here) and closes it. Fails, and
  // still closes the job, when a page was begun and not ended.
  bool Finish();
  const std::string& error() const { return error_; }
  uint64_t bytesWritten() const { return bytes_; }

 private:
  bool Send(OutputDescriptor* list, const char* call);
  bool Complete();
  bool Fail(std::string message);   // keeps the first message; returns false
  bool Usable(const char* method);  // no failure yet and a job open
  const ModuleLibrary& module_;
  ByteSink sink_;
  CorvaneJob* job_ = nullptr;
  std::string error_;
  uint64_t bytes_ = 0;
  bool formFeed_ = false;
  bool pageOpen_ = false;
  int32_t pageLines_ = 0;
};

// A name for a module result code: "ResultRefused (-128)".
std::string ResultName(int16_t result);

}  // namespace corvane::host
