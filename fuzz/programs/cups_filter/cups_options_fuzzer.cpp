// SPDX-License-Identifier: Apache-2.0
// The filter's reading of a job's options and of PPD text on arbitrary
// bytes: both come from outside (whoever submits a job, whoever installed
// the queue's PPD). The bytes are split as an options string and applied,
// read as PPD text, and the request they make is taken through the host
// library's rule for both families. Whatever they say, the options kept
// must be those of the text, and a choice that is made must be a mode the
// family prints.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "corvane/host/print_modes.h"
#include "corvane/host/settings_choice.h"
#include "cups_filter/job_options.h"
#include "cups_filter/ppd_defaults.h"

namespace {

using namespace corvane;

// Ends the run, naming the line, when a property does not hold.
void Require(bool holds, int line = __builtin_LINE()) {
  if (holds) return;
  std::fprintf(stderr, "cups_options_fuzzer.cpp:%d: a property does not hold\n", line);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // SplitOptions reads up to a NUL, as a C options string ends there.
  const std::string options = text.substr(0, text.find('\0'));
  for (const auto& [name, value] : cups::SplitOptions(options)) {
    // A name alone stands for name=true.
    Require(!name.empty() && name.size() <= options.size() &&
            (value.size() <= options.size() || value == "true"));
  }
  cups::OptionMessages messages;
  cups::JobRequest job;
  const bool optionsOk = cups::ApplyOptionsString(options.c_str(), &job, &messages);
  cups::JobRequest ppd;
  cups::OptionMessages ppdMessages;
  const bool ppdOk = cups::ReadPpdText(text, &ppd, &ppdMessages);
  Require(optionsOk || !messages.error.empty());
  Require(ppdOk || !ppdMessages.error.empty());
  for (const host::Family family : {host::Family::A, host::Family::B}) {
    cups::OptionMessages notes;
    const host::SettingsRequest request =
        cups::SettingsRequestFor(ppd, {}, job, family, 100, &notes);
    std::string error;
    const auto choice = host::ChooseSettings(family, request, &error);
    Require(choice.has_value() || !error.empty());
    if (choice) {
      Require(host::PrintModeFor(family, choice->resolved.job).has_value());
      Require(choice->printed.mediaCode == request.named.mediaCode);
    }
  }
  return 0;
}
