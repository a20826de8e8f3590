// SPDX-License-Identifier: Apache-2.0
// corvane-print's command line: what to print, how, and where to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvane/host/halftone.h"
#include "corvane/host/print_modes.h"
#include "corvane/host/separation.h"
#include "corvane/host/settings.h"
#include "corvane/host/settings_choice.h"
#include "page_ranges.h"
#include "page_source.h"

namespace corvane::print {

struct PrintOptions {
  host::Family family = host::Family::A;
  std::string libraryPath;  // empty: the family's build next to the program
  host::NamedSettings settings;
  // Which of the settings were given on the command line: those not given
  // give way first when no mode prints the combination.
  host::SettingsFirmness firmness;
  RenderRequest render;  // paper a4 unless --paper says otherwise
  PageRanges pages;
  host::HalftoneMethod halftone = host::HalftoneMethod::Diffusion;
  std::string iccProfile;
  host::ColourCorrection correction = host::ColourCorrection::Normal;
  std::string toneCurvesPath;       // empty: the built-in curves
  host::UserToneCurves toneCurves;  // read from toneCurvesPath before printing
  int inkLimitPercent = 0;          // 0: the mode's default
  host::RenderingIntent intent = host::RenderingIntent::Perceptual;
  host::BlackChoice black = host::BlackChoice::Ink;
  int threads = 0;            // planes halftoned on this many threads; 0: chosen by the machine
  double timeoutSeconds = 0;  // the job is stopped after this long; 0: never
  std::vector<std::string> inputs;  // empty: the built-in test page
  std::string output;               // "-": standard output
  std::string previewPrefix;
  bool keepPartial = false;
  bool quiet = false;
  bool listModes = false;
  bool help = false;
};

// Reads the arguments (argv[0] is the program). On a usage error returns
// nothing and sets *error to one line that says what is wrong and what to
// write instead.
std::optional<PrintOptions> ParsePrintOptions(int argc, const char* const* argv,
                                              std::string* error);

// The text of --help.
const char* PrintUsageText();

}  // namespace corvane::print
