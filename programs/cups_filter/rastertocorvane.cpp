// SPDX-License-Identifier: Apache-2.0
// rastertocorvane: the CUPS filter that prints CUPS or PWG raster on our
// printers. CUPS runs it as
//   rastertocorvane job user title copies options [file]
// with the raster in file or on standard input; the printer's command
// stream goes to standard output and messages to standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corvane/host/module.h"
#include "cups_filter/filter_job.h"
#include "cups_filter/filter_messages.h"
#include "cups_filter/ppd_defaults.h"

namespace {

volatile std::sig_atomic_t gCancelled = 0;

constexpr long kMaxCopies = 9999;

void OnTerminate(int) {
  gCancelled = 1;
}

constexpr const char* kUsage =
    "Usage: rastertocorvane job user title copies options [file]\n"
    "Prints CUPS or PWG raster (8-bit sGray, sRGB, RGB, CMYK or K, chunky or\n"
    "banded) from file or standard input on a Corvane printer; the printer's\n"
    "command stream goes to standard output. A file is printed copies times.\n"
    "\n"
    "The printer family comes from the *corvaneFamily line of the PPD named by\n"
    "the PPD environment variable, or from the corvane-family option (a or b).\n"
    "Options: print-quality, print-color-mode, media-type, corvane-inks,\n"
    "corvane-selector-a, corvane-selector-b, corvane-halftone,\n"
    "corvane-color-correction (normal, raw), and the PPD keywords\n"
    "cupsPrintQuality, ColorModel, MediaType, corvaneInks, corvaneSelectorA,\n"
    "corvaneSelectorB, corvaneHalftone, corvaneColorCorrection.\n"
    "The module library is looked for in $CORVANE_LIBRARY_DIR, next to the\n"
    "filter, in the library folder of the filter's own install, in\n" CORVANE_MODULE_DIR
    ", then on the system's library path.\n"
    "\n"
    "Exit status: 0 every page printed; 1 failed or cancelled (see the ERROR\n"
    "or INFO message).\n";

void Log(std::string_view level, std::string_view text) {
  const std::string line = corvane::cups::FormatFilterMessage(level, text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

bool WriteAll(const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t count = write(STDOUT_FILENO, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    data += count;
    size -= static_cast<size_t>(count);
  }
  return true;
}

// The directory of this program, for a library installed beside it.
std::string OwnDirectory() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string self(path, static_cast<size_t>(length));
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

// The family's library: in each directory its versioned name, then the
// development link name; last, the versioned name through the system's own
// library search (an installed package puts it there).
std::unique_ptr<corvane::host::ModuleLibrary> LoadModule(corvane::host::Family family,
                                                         const std::vector<std::string>& dirs,
                                                         std::string* error) {
  using corvane::host::ModuleLibrary;
  const std::string base = "lib" + std::string(corvane::host::LibraryName(family)) + ".so";
  std::vector<std::string> names;
  if (std::strlen(CORVANE_MODULE_SOVERSION) > 0)
    names.push_back(base + "." CORVANE_MODULE_SOVERSION);
  names.push_back(base);
  std::string failures;
  for (const std::string& dir : dirs) {
    for (const std::string& name : names) {
      const std::string path = dir + "/" + name;
      if (access(path.c_str(), F_OK) != 0) continue;
      std::string failure;
      if (auto module = ModuleLibrary::Load(path, &failure)) return module;
      failures += (failures.empty() ? "" : "; ") + failure;
    }
  }
  std::string failure;
  if (auto module = ModuleLibrary::Load(names.front(), &failure)) return module;
  if (!failures.empty()) {
    *error = failures;
    return nullptr;
  }
  std::string list;
  for (const std::string& dir : dirs)
    list += (list.empty() ? "" : ", ") + dir;
  *error = "not found in " + list + " nor on the system's library path";
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 6 || argc > 7) {
    Log("ERROR", "rastertocorvane takes: job user title copies options [file]; see --help");
    return cups::kFilterFailed;
  }

  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read returns, and sees the flag
  sigaction(SIGTERM, &action, nullptr);

  cups::FilterJob job;
  job.log = Log;
  job.cancelled = &gCancelled;
  cups::OptionMessages messages;
  const char* ppd = std::getenv("PPD");
  if (ppd != nullptr && *ppd != '\0' && !cups::ReadPpdFile(ppd, &job.ppdDefaults, &messages)) {
    Log("ERROR", messages.error);
    return cups::kFilterFailed;
  }
  if (!cups::ApplyOptionsString(argv[5], &job.options, &messages)) {
    Log("ERROR", messages.error);
    return cups::kFilterFailed;
  }
  for (const std::string& note : messages.notes)
    Log("INFO", note);
  // The PPD names the printer that is attached; an option may name it only
  // for a printer without our PPD.
  if (job.ppdDefaults.family) {
    job.family = *job.ppdDefaults.family;
    if (job.options.family && *job.options.family != job.family)
      Log("DEBUG", "corvane-family option ignored: the printer's PPD names family " +
                       std::string(host::FamilyName(job.family)));
  } else if (job.options.family) {
    job.family = *job.options.family;
  } else {
    Log("ERROR",
        "no printer family: install the printer with a Corvane PPD (it names the family) or "
        "pass -o corvane-family=a or b");
    return cups::kFilterFailed;
  }

  std::vector<std::string> directories;
  if (const char* dir = std::getenv("CORVANE_LIBRARY_DIR"); dir != nullptr && *dir != '\0')
    directories.emplace_back(dir);
  if (std::string own = OwnDirectory(); !own.empty()) {
    directories.push_back(own);
    // The libraries of the same install, wherever its prefix is.
    if (std::strlen(CORVANE_MODULE_FROM_FILTER) > 0)
      directories.push_back(own + "/" CORVANE_MODULE_FROM_FILTER);
  }
  directories.emplace_back(CORVANE_MODULE_DIR);
  std::string error;
  const auto module = LoadModule(job.family, directories, &error);
  if (!module) {
    Log("ERROR", "the " + std::string(host::LibraryName(job.family)) +
                     " library could not be loaded (" + error +
                     "); install it in " CORVANE_MODULE_DIR " or set CORVANE_LIBRARY_DIR");
    return cups::kFilterFailed;
  }
  Log("DEBUG", "family " + std::string(host::FamilyName(job.family)) + ", module " + module->path);
  job.module = module.get();
  job.sink = WriteAll;

  // Copies are made here only when the job is a file, which can be read
  // again; earlier filters make them for anything else.
  int copies = 1;
  if (argc == 7) {
    char* end = nullptr;
    const long asked = std::strtol(argv[4], &end, 10);
    if (end != argv[4] && *end == '\0' && asked >= 1 && asked <= kMaxCopies) {
      copies = static_cast<int>(asked);
    } else {
      Log("DEBUG", std::string("copies \"") + argv[4] + "\" taken as 1");
    }
  }
  int result = cups::kFilterFailed;
  if (argc == 7) {
    const std::string path = argv[6];
    const cups::InputOpener open = [&path](std::string* error) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        *error = "the raster file " + path + " could not be opened: " + std::strerror(errno);
        return std::unique_ptr<cups::RasterInput>();
      }
      return std::make_unique<cups::RasterInput>(fd, &gCancelled, true);
    };
    result = cups::RunFilterJobCopies(open, copies, job);
  } else {
    cups::RasterInput input(STDIN_FILENO, &gCancelled);
    result = cups::RunFilterJob(input, job);
  }
  return result;
}
