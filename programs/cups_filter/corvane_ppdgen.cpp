// SPDX-License-Identifier: Apache-2.0
// corvane-ppdgen: writes the PPD file of one printer family, made from
// that family's print modes.
#include <cstdio>
#include <cstring>
#include <string>

#include "corvane/host/print_modes.h"
#include "cups_filter/ppd_writer.h"

namespace {

// Parses the options, has the family's offers turned into PPD text in memory, and then writes that
// text in one go. Messages about the run go to standard error, because standard output may carry
// the PPD itself.
constexpr const char* kUsage =
    "Usage: corvane-ppdgen --family a|b [--output FILE]\n"
    "Writes the PPD file for Corvane printers of family a or b to FILE, or to\n"
    "standard output. The PPD offers exactly the settings the family prints\n"
    "and names rastertocorvane as its filter.\n"
    "\n"
    "Exit status: 0 written; 1 the PPD could not be made or written; 2 bad\n"
    "arguments.\n";

// Returns the exit status for bad arguments, so main can report and leave in one statement.
int Usage(const char* problem) {
  std::fprintf(stderr, "corvane-ppdgen: %s\n%s", problem, kUsage);
  return 2;
}

}  // namespace

// Arguments are handled from left to right: a repeated option overrides the earlier one, and
// --help succeeds only if no bad argument stands before it.
int main(int argc, char** argv) {
  using namespace corvane;
  std::optional<host::Family> family;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Checked here for both options, so the ++i in the branches below stays inside argv.
    if ((arg == "--family" || arg == "--output") && i + 1 >= argc)
      return Usage((arg + " needs a value").c_str());
    if (arg == "--family") {
      family = host::FamilyByName(argv[++i]);
      if (!family) return Usage("--family is a or b");
    } else if (arg == "--output") {
      output = argv[++i];
    } else {
      return Usage(("unknown argument " + arg).c_str());
    }
  }
  if (!family) return Usage("--family a or b is required");

  std::fprintf(stderr, "corvane-ppdgen: family %s\n",
               std::string(host::FamilyName(*family)).c_str());
  const auto offers = cups::PpdOffersOf(*family);
  std::string error;
  const auto text = cups::WritePpd(*family, offers, &error);
  if (!text) {
    std::fprintf(stderr, "corvane-ppdgen: %s\n", error.c_str());
    return 1;
  }
  // Opened only once the text exists, since "wb" empties an existing file; a PPD that cannot be
  // made leaves the old one untouched.
  FILE* out = output != nullptr ? std::fopen(output, "wb") : stdout;
  if (out == nullptr) {
    std::fprintf(stderr, "corvane-ppdgen: cannot write %s: %s\n", output, std::strerror(errno));
    return 1;
  }
  const bool written = std::fwrite(text->data(), 1, text->size(), out) == text->size();
  // Buffered bytes may fail only when flushed, so a full fwrite alone does not prove success. The
  // file is closed even after a short write.
  const bool closed = out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "corvane-ppdgen: writing %s failed\n",
                 output != nullptr ? output : "standard output");
    return 1;
  }
  std::fprintf(stderr, "corvane-ppdgen: %zu offers, %zu bytes written\n", offers.size(),
               text->size());
  return 0;
}
