// SPDX-License-Identifier: Apache-2.0
// A small RAII wrapper for C++ hosts: owns one job and closes it when it
// goes out of scope. The C interface in output.h is the contract; this
// header only makes it harder to leak a job.
#pragma once

#include "corvane/output.h"

namespace corvane {

class Job {
 public:
  Job() : opened_(OutputOpen(&handle_)) {}
  ~Job() { Close(); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  Job(Job&& other) noexcept : handle_(other.handle_), opened_(other.opened_) {
    other.handle_ = nullptr;
  }
  Job& operator=(Job&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      opened_ = other.opened_;
      other.handle_ = nullptr;
    }
    return *this;
  }

  // The result of OutputOpen: ResultOpened or ResultOpenFailed.
  int16_t opened() const { return opened_; }
  explicit operator bool() const { return handle_ != nullptr; }

  // The address of the handle variable that every export takes.
  CorvaneJob** handle() { return &handle_; }

  int16_t InitTwo(const JobSettings& settings, int16_t modelIdentifier) {
    return OutputInitTwo(&handle_, &settings, modelIdentifier);
  }
  int16_t InitPart(const JobSettings& settings) { return OutputInitPart(&handle_, &settings); }
  int16_t Produce(const LineInput& line, OutputDescriptor** list) {
    return OutputProduceThree(&handle_, &line, list);
  }
  int16_t Complete() { return OutputCompleteThree(&handle_); }
  int16_t Flush(OutputDescriptor** list) { return OutputFlushThree(&handle_, list); }
  int16_t FormFeed(OutputDescriptor** list, int32_t formLength) {
    return OutputFormFeedThree(&handle_, list, formLength);
  }

  // Closes the job now; the wrapper then holds none.
  void Close() {
    if (handle_ != nullptr) {
      OutputClose(&handle_);
      handle_ = nullptr;
    }
  }

 private:
  CorvaneJob* handle_ = nullptr;
  int16_t opened_;
};

}  // namespace corvane
