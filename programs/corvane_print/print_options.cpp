// SPDX-License-Identifier: Apache-2.0
// Option parsing for corvane-print. Options take their value as the next
// argument or after '='; "--" ends the options; "-" is standard input.
#include "print_options.h"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace corvane::print {
namespace {

// Turns argv into a PrintOptions or one error line. ParsePrintOptions walks the arguments once
// from left to right, handles inputs, -o and plain switches itself, and asks TakesValue whether
// another option needs a value; ApplyValue then checks that value and stores it. The small parsers
// for numbers, seconds and sizes return nothing unless the whole text is used up. Rules that
// involve several options run after the loop, so the order of the arguments does not matter to
// them. A failure ends parsing at once, so the message in the shared error string is the first
// one.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A number of seconds above 0, whole or not ("90", "2.5").
std::optional<double> Seconds(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "nan" and "inf" for a double. Writing the test as !(value > 0) refuses
  // NaN, which value <= 0 would let through, and the upper bound refuses infinity.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value > 0) ||
      value > 1e6) {
    return std::nullopt;
  }
  return value;
}

// A size in bytes, with an optional K, M or G (binary multiples).
std::optional<uint64_t> Size(std::string_view text) {
  uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
      case 'k':
        unit = uint64_t{1} << 10;
        break;
      case 'M':
      case 'm':
        unit = uint64_t{1} << 20;
        break;
      case 'G':
      case 'g':
        unit = uint64_t{1} << 30;
        break;
    }
    // Only a recognised suffix is cut off, so "12X" keeps its X and fails the end check below,
    // while a bare "K" becomes empty and is refused too.
    if (unit != 1) text.remove_suffix(1);
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The limit is divided by the unit before anything is multiplied, so the product can neither
  // overflow nor exceed 2^50 bytes. With G the largest number accepted is 2^50 / 2^30 = 1048576;
  // "4G" gives 4 * 2^30 = 4294967296.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > (uint64_t{1} << 50) / unit) {
    return std::nullopt;
  }
  return value * unit;
}

// Always returns false, so that a branch of ApplyValue can write its message and leave in one
// statement, "return fail(...)".
struct ValueError {
  std::string* error;
  bool operator()(std::string_view option, std::string_view value, std::string_view expected) {
    *error = "--" + std::string(option) + " " + std::string(value) + ": expected " +
             std::string(expected);
    return false;
  }
};

// Applies one option that takes a value. Returns false with *error set.
bool ApplyValue(std::string_view name, std::string_view value, PrintOptions& options,
                std::string* error) {
  ValueError fail{error};
  if (name == "printer") {
    const auto family = host::FamilyByName(value);
    if (!family) return fail(name, value, "a or b");
    options.family = *family;
  } else if (name == "library") {
    if (value.empty()) return fail(name, value, "the path of a corvane library");
    options.libraryPath = value;
  } else if (name == "quality") {
    const auto quality = host::QualityByName(value);
    if (!quality) return fail(name, value, "draft, normal, high or photo");
    options.settings.quality = *quality;
    // A setting that can give way is stored together with its Chosen mark. A branch that set the
    // value alone would leave an explicit choice looking like a default.
    options.firmness.quality = host::Firmness::Chosen;
  } else if (name == "color-mode") {
    const auto mode = host::ColorModeByName(value);
    if (!mode) return fail(name, value, "color or monochrome");
    options.settings.colorMode = *mode;
    options.firmness.colorMode = host::Firmness::Chosen;
  } else if (name == "inks") {
    const auto inks = host::InkChoiceByName(value);
    if (!inks) return fail(name, value, "color, black or all");
    options.settings.inks = *inks;
    options.firmness.inks = host::Firmness::Chosen;
  } else if (name == "media") {
    const auto code = WholeNumber(value);
    if (!code) return fail(name, value, "a media code (see --list-modes)");
    // No firmness is recorded here, unlike for the settings around it: the usage text promises
    // that the media never gives way.
    options.settings.mediaCode = *code;
  } else if (name == "selector-a") {
    const auto selector = WholeNumber(value);
    if (!selector) return fail(name, value, "0 or 1");
    options.settings.selectorA = *selector;
    options.firmness.selectorA = host::Firmness::Chosen;
  } else if (name == "selector-b") {
    const auto selector = WholeNumber(value);
    if (!selector) return fail(name, value, "0, 1 or 2");
    options.settings.selectorB = *selector;
    options.firmness.selectorB = host::Firmness::Chosen;
  } else if (name == "resolution") {
    std::string_view number = value;
    // The unit is optional: "600dpi" and "600" both give 600, while "600 dpi" fails because the
    // space stays in the number.
    if (number.ends_with("dpi")) number.remove_suffix(3);
    const auto dpi = WholeNumber(number);
    if (!dpi || *dpi < 36 || *dpi > 4800) {
      return fail(name, value, "dots per inch from 36 to 4800 (for example 600)");
    }
    options.render.resolution = *dpi;
  } else if (name == "paper") {
    auto paper = PaperByName(value, error);
    if (!paper) {
      // An empty error string after a failure means that PaperByName had nothing specific to say,
      // so the general list of forms is shown; otherwise its text is kept behind the option's
      // name. This relies on ParsePrintOptions clearing the string before the first option.
      if (error->empty()) return fail(name, value, "a4, letter, legal or WIDTHxHEIGHTmm");
      *error = "--paper " + std::string(value) + ": " + *error;
      return false;
    }
    options.render.paper = *paper;
  } else if (name == "pages") {
    auto pages = ParsePageRanges(value, error);
    // ParsePageRanges has already written a full message that names --pages, so nothing is put in
    // front of it.
    if (!pages) return false;
    options.pages = *pages;
  } else if (name == "halftone") {
    const auto method = host::HalftoneMethodByName(value);
    if (!method) return fail(name, value, "diffusion or ordered");
    options.halftone = *method;
  } else if (name == "icc") {
    if (value.empty()) return fail(name, value, "the path of an ICC output profile");
    options.iccProfile = value;
  } else if (name == "color-correction") {
    const auto correction = host::ColourCorrectionByName(value);
    if (!correction) return fail(name, value, "normal or raw");
    options.correction = *correction;
  } else if (name == "tone-curves") {
    if (value.empty()) return fail(name, value, "the path of a tone curve file");
    options.toneCurvesPath = value;
  } else if (name == "ink-limit") {
    std::string_view number = value;
    if (number.ends_with('%')) number.remove_suffix(1);
    const auto percent = WholeNumber(number);
    // The lower bound of 1 keeps 0 free to mean that no limit was given, which the check against
    // raw colour correction in ParsePrintOptions relies on.
    if (!percent || *percent < 1 || *percent > 500) {
      return fail(name, value, "a total ink limit in percent from 1 to 500 (for example 260)");
    }
    options.inkLimitPercent = *percent;
  } else if (name == "intent") {
    const auto intent = host::RenderingIntentByName(value);
    if (!intent) return fail(name, value, "perceptual, relative, saturation or absolute");
    options.intent = *intent;
  } else if (name == "black") {
    const auto black = host::BlackChoiceByName(value);
    if (!black) return fail(name, value, "ink (black ink alone) or rich (colour under black)");
    options.black = *black;
  } else if (name == "gs") {
    if (value.empty()) return fail(name, value, "the path of the gs program");
    options.render.ghostscript = value;
  } else if (name == "preview") {
    if (value.empty()) return fail(name, value, "a file name prefix, as in --preview out/page");
    options.previewPrefix = value;
  } else if (name == "timeout") {
    const auto seconds = Seconds(value);
    if (!seconds) return fail(name, value, "seconds above 0 (for example 120 or 2.5)");
    options.timeoutSeconds = *seconds;
  } else if (name == "gs-memory") {
    const auto bytes = Size(value);
    // The floor is compared in bytes after the suffix is applied: 64M is 67108864 and passes,
    // 65535K is 67107840 and does not.
    if (!bytes || *bytes < (uint64_t{64} << 20)) {
      return fail(name, value, "a size of 64M or more, with K, M or G (for example 8G)");
    }
    options.render.ghostscriptMemoryBytes = *bytes;
  } else if (name == "max-input-size") {
    const auto bytes = Size(value);
    if (!bytes)
      return fail(name, value, "a size in bytes above 0, with K, M or G (for example 2G)");
    options.render.maxInputBytes = *bytes;
  } else if (name == "threads") {
    const auto threads = WholeNumber(value);
    // 0 cannot be typed, since in PrintOptions it stands for a count chosen by the machine.
    if (!threads || *threads < 1 || *threads > 64) return fail(name, value, "1 to 64");
    options.threads = *threads;
  } else {
    *error = "unknown option --" + std::string(name) + " (see --help)";
    return false;
  }
  return true;
}

// Must hold the same names as the branches of ApplyValue. A name missing here is refused as
// unknown before ApplyValue sees it; a name without a branch there takes its value and then ends
// in the unknown option error.
constexpr std::string_view kValueOptions[] = {
    "printer",     "library",    "quality",    "color-mode",     "inks",    "media",
    "selector-a",  "selector-b", "resolution", "paper",          "pages",   "halftone",
    "icc",         "intent",     "gs",         "preview",        "threads", "color-correction",
    "tone-curves", "ink-limit",  "timeout",    "max-input-size", "black",   "gs-memory"};

bool TakesValue(std::string_view name) {
  for (std::string_view option : kValueOptions) {
    if (option == name) return true;
  }
  return false;
}

}  // namespace

// A value option given again replaces the earlier value, except for -o, which may come only once.
// The error pointer must not be null, as it is written to even when parsing succeeds.
std::optional<PrintOptions> ParsePrintOptions(int argc, const char* const* argv,
                                              std::string* error) {
  PrintOptions options;
  error->clear();
  // Set before the loop so that --paper can replace it. The result is dereferenced unchecked, so
  // "a4" has to remain a name that PaperByName knows.
  options.render.paper = *PaperByName("a4", error);
  bool outputGiven = false;
  bool fitGiven = false;
  bool actualSizeGiven = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" has to be caught before the option tests, which would refuse it as an unknown
    // option. After "--" even "-x.pdf" is an input, but "-" still counts as standard input,
    // because the check at the end compares only the text.
    if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
      options.inputs.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-o" || arg == "--output" || arg.starts_with("--output=")) {
      std::string_view value;
      if (arg.starts_with("--output=")) {
        value = arg.substr(9);
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it starts with; this is what lets "-o -" select
        // standard output.
        value = argv[++i];
      } else {
        *error = std::string(arg) + " needs a file, a device or - for standard output";
        return std::nullopt;
      }
      if (value.empty()) {
        *error = "-o needs a file, a device or - for standard output";
        return std::nullopt;
      }
      if (outputGiven) {
        *error = "-o is given twice; a job has one output";
        return std::nullopt;
      }
      outputGiven = true;
      options.output = value;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    // Only names with two dashes get past this point, so the substr(2) below cuts exactly the
    // dashes. Joined short forms such as "-ofile" or "-qh" end here as unknown.
    if (!arg.starts_with("--")) {
      *error = "unknown option " + std::string(arg) + " (see --help)";
      return std::nullopt;
    }
    std::string_view name = arg.substr(2);
    // The first '=' splits name from value, so a value may contain more of them: "--icc=a=b.icc"
    // gives the name "icc" and the value "a=b.icc".
    const size_t equals = name.find('=');
    if (equals == std::string_view::npos) {
      if (name == "fit") {
        // The placement field keeps only the last switch given, so each switch also sets a flag of
        // its own; the conflict check after the loop needs both.
        fitGiven = true;
        options.render.placement = Placement::Fit;
      } else if (name == "actual-size") {
        actualSizeGiven = true;
        options.render.placement = Placement::ActualSize;
      } else if (name == "list-modes") {
        options.listModes = true;
      } else if (name == "keep-partial") {
        options.keepPartial = true;
      } else if (TakesValue(name)) {
        // The bound is checked before ++i moves on to the value. That value may start with a dash,
        // so "--threads --quiet" fails as a bad thread count and does not turn on quiet.
        if (i + 1 >= argc) {
          *error = "--" + std::string(name) + " needs a value (see --help)";
          return std::nullopt;
        }
        if (!ApplyValue(name, argv[++i], options, error)) return std::nullopt;
      } else {
        *error = "unknown option " + std::string(arg) + " (see --help)";
        return std::nullopt;
      }
    } else {
      // The value is cut out first because the next statement shortens name, the view it is taken
      // from.
      const std::string_view value = name.substr(equals + 1);
      name = name.substr(0, equals);
      // Plain switches are not in the list, so "--fit=yes" is refused here.
      if (!TakesValue(name)) {
        *error = "unknown option --" + std::string(name) + " (see --help)";
        return std::nullopt;
      }
      if (!ApplyValue(name, value, options, error)) return std::nullopt;
    }
  }
  // Both requests work without an output or consistent options, so they return before those
  // checks. Errors found in the loop still come first: "--help --bogus" fails.
  if (options.help || options.listModes) return options;
  if (fitGiven && actualSizeGiven) {
    *error = "--fit and --actual-size exclude each other; give one";
    return std::nullopt;
  }
  if (options.correction == host::ColourCorrection::Raw) {
    // Names one conflicting option, in this fixed order: with both --icc and --ink-limit 260
    // given, the message asks to leave out --ink-limit. Once that is removed, the next run reports
    // --icc.
    const char* other = !options.toneCurvesPath.empty() ? "--tone-curves"
                        : options.inkLimitPercent > 0   ? "--ink-limit"
                        : !options.iccProfile.empty()   ? "--icc"
                                                        : nullptr;
    if (other) {
      *error =
          std::string("--color-correction raw prints the file's inks as they are; leave out ") +
          other;
      return std::nullopt;
    }
  }
  if (!outputGiven) {
    *error = "no output: add -o FILE, -o DEVICE or -o - for standard output";
    return std::nullopt;
  }
  int standardInputs = 0;
  // Each comparison adds 0 or 1, so "-", "a.pdf", "-" counts 2 and is refused. An empty list
  // counts 0 and passes, since a job without inputs is allowed.
  for (const std::string& input : options.inputs)
    standardInputs += input == "-";
  if (standardInputs > 1) {
    *error = "standard input (-) can be read only once";
    return std::nullopt;
  }
  return options;
}

const char* PrintUsageText() {
  // One string literal with static lifetime, so the caller must not free it. The defaults, ranges
  // and value names in it are typed by hand and have to be changed together with PrintOptions and
  // ApplyValue.
  return "usage: corvane-print [OPTIONS] [INPUT...] -o OUTPUT\n"
         "Prints PDF, PostScript, EPS, PNG, JPEG, TIFF and PNM/PAM files (recognised by\n"
         "their content; - reads standard input) as one job to a printer command stream.\n"
         "With no input, prints the built-in test page.\n"
         "\n"
         "Output:\n"
         "  -o, --output OUTPUT   a file, a device, or - for standard output\n"
         "  --keep-partial        keep an output file that holds an incomplete stream\n"
         "  --preview PREFIX      after printing, decode the stream and write PREFIX-N.png\n"
         "  -q, --quiet           no progress, only errors\n"
         "Printer:\n"
         "  --printer a|b         which printer family (default a)\n"
         "  --library PATH        load this build of the module instead\n"
         "  --list-modes          list every print mode of the build and exit\n"
         "  --quality draft|normal|high|photo      (default normal)\n"
         "  --color-mode color|monochrome          (default color)\n"
         "  --inks color|black|all                 (default all)\n"
         "  --media CODE          media code (default 0, plain paper)\n"
         "  --selector-a N, --selector-b N         mode selectors (default 0)\n"
         "  A combination no mode prints prints with the nearest that does, with a\n"
         "  warning; the settings not given give way first, the media never.\n"
         "Page:\n"
         "  --resolution DPI      dots per inch (default 600)\n"
         "  --paper NAME          a4, letter, legal or WIDTHxHEIGHTmm (default a4)\n"
         "  --fit | --actual-size images scaled to the page (default) or at their size\n"
         "  --pages LIST          pages of the job to print, as 1-3,7 or 5-\n"
         "Colour:\n"
         "  --halftone diffusion|ordered           (default diffusion)\n"
         "  --icc PROFILE         separate through this ICC output profile\n"
         "  --intent perceptual|relative|saturation|absolute  (default perceptual)\n"
         "  --black ink|rich      black and neutral greys on black ink alone (default), or\n"
         "                        rich black with colour under it\n"
         "  --color-correction normal|raw          raw: no tone curve, no ink limit, the\n"
         "                        file's own CMYK or Gray inks (to print charts to measure)\n"
         "  --tone-curves FILE    each ink's curve from FILE instead of the built-in one\n"
         "  --ink-limit PERCENT   most total ink per pixel (default: the mode's)\n"
         "Other:\n"
         "  --gs PATH             the Ghostscript program (default: gs on PATH)\n"
         "  --gs-memory SIZE      memory each Ghostscript process may take (default 4G)\n"
         "  --threads N           work on at most N threads, one Ghostscript per page worker\n"
         "  --timeout SECONDS     stop the job when it takes longer (default: no limit)\n"
         "  --max-input-size SIZE refuse an input larger than SIZE bytes, with K, M or G\n"
         "                        (default 1G)\n"
         "  -h, --help            show this text\n"
         "\n"
         "Exit status: 0 printed, 1 failed while printing (or stopped by a signal or\n"
         "--timeout), 2 usage, a value the build does not know or a page too wide, 3\n"
         "unreadable, damaged or too large input, 4 Ghostscript failed, 5 printed, but\n"
         "Ghostscript repaired the document or ignored errors in it: the print may be\n"
         "incomplete.\n";
}

}  // namespace corvane::print
