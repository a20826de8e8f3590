// SPDX-License-Identifier: Apache-2.0
// An example host: loads one build of the output module at run time, drives
// a small job through its protocol the way a printer driver does, prints
// each call's result, and can write the command stream to a file.
//
//   corvane-example-host [--library PATH] [--model 605|604] [--pages N]
//                        [--width PIXELS] [--out FILE]
//
// Without --library it loads libcorvane_a.so from the build it belongs to
// (the build tree's top, found from its own directory); a bare name is taken as ./NAME, so the
// dynamic loader never searches its paths for it.
#include <dlfcn.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corvane/output.h"

namespace {

// The module's entry points, looked up by name.
struct Module {
  void* library = nullptr;
  decltype(&OutputOpen) open = nullptr;
  decltype(&OutputInitTwo) initTwo = nullptr;
  decltype(&OutputInitPart) initPart = nullptr;
  decltype(&OutputProduceThree) produce = nullptr;
  decltype(&OutputCompleteThree) complete = nullptr;
  decltype(&OutputFlushThree) flush = nullptr;
  decltype(&OutputClose) close = nullptr;
  decltype(&OutputInit) retiredInit = nullptr;
};

template <typename F>
bool Resolve(void* library, const char* name, F* function) {
  *function = reinterpret_cast<F>(dlsym(library, name));
  if (*function == nullptr) std::fprintf(stderr, "missing export %s\n", name);
  return *function != nullptr;
}

bool LoadModule(const std::string& path, Module* module) {
  module->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module->library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
    return false;
  }
  void* l = module->library;
  return Resolve(l, "OutputOpen", &module->open) && Resolve(l, "OutputInitTwo", &module->initTwo) &&
         Resolve(l, "OutputInitPart", &module->initPart) &&
         Resolve(l, "OutputProduceThree", &module->produce) &&
         Resolve(l, "OutputCompleteThree", &module->complete) &&
         Resolve(l, "OutputFlushThree", &module->flush) &&
         Resolve(l, "OutputClose", &module->close) &&
         Resolve(l, "OutputInit", &module->retiredInit);
}

const char* ResultName(int16_t result) {
  switch (result) {
    case ResultOk:
      return "ok";
    case ResultOpened:
      return "opened";
    case ResultOpenFailed:
      return "open failed";
    case ResultRefused:
      return "refused";
    case ResultNoMemory:
      return "no memory";
    case ResultOutOfOrder:
      return "out of order";
    case ResultPhaseInvalid:
      return "phase invalid";
    default:
      return "unknown";
  }
}

void Report(const char* call, int16_t result) {
  std::printf("%-22s -> %6d (%s)\n", call, result, ResultName(result));
}

// Sends a list: writes its pieces to the output (if any) and counts them.
// False, once reported, when a piece could not be written.
bool Send(const OutputDescriptor* list, std::FILE* out, const char* outPath, size_t* bytes) {
  for (int16_t i = 0; i < list->count; ++i) {
    const OutputEntry& entry = list->entries[i];
    if (out != nullptr && std::fwrite(entry.data, 1, entry.length, out) != entry.length) {
      std::fprintf(stderr, "cannot write %s\n", outPath);
      return false;
    }
    *bytes += entry.length;
  }
  return true;
}

// A whole decimal number in [low, high], or false.
bool ParseInt(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// The default library: the one at the top of the build tree this program
// was built in, never a name for the dynamic loader to search for.
std::string DefaultLibrary() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "./libcorvane_a.so";
  std::string path(self, static_cast<size_t>(length));
  path.erase(path.find_last_of('/'));
  return path + "/" CORVANE_EXAMPLE_HOST_LIBRARY_DIR "/libcorvane_a.so";
}

// Four 2-bit planes of a test page: a circle in cyan, bands in magenta and
// yellow, and a frame in light black, halftoned by a simple threshold.
void RenderLine(int32_t y, int32_t width, int32_t height, std::vector<uint8_t> planes[4]) {
  const int32_t bytes = (width * 2 + 7) / 8;
  for (int p = 0; p < 4; ++p)
    planes[p].assign(static_cast<size_t>(bytes), 0);
  const double cx = width / 2.0, cy = height / 2.0, r = height / 3.0;
  for (int32_t x = 0; x < width; ++x) {
    const double d = std::hypot(x - cx, y - cy);
    int levels[4] = {
        d < r ? 3 - static_cast<int>(2.0 * d / r) : 0,
        (y / 32) % 3 == 0 && x < width / 2 ? 2 : 0,
        (x / 48) % 2 == 0 && y > height / 2 ? 1 : 0,
        x < 8 || x >= width - 8 || y < 8 || y >= height - 8 ? 3 : 0,
    };
    for (int p = 0; p < 4; ++p) {
      const int level = levels[p] > 3 ? 3 : levels[p];
      planes[p][static_cast<size_t>(x / 4)] |= static_cast<uint8_t>(level << (6 - 2 * (x % 4)));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = DefaultLibrary();
  int16_t model = ModelIdentifierCorvaneA;
  int pages = 2;
  int32_t width = 640;
  const char* outPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    long value = 0;
    if (arg == "--library" && hasValue) {
      path = argv[++i];
      // A bare name would make dlopen search the system's library paths.
      if (path.find('/') == std::string::npos) path = "./" + path;
    } else if (arg == "--model" && hasValue &&
               ParseInt(argv[i + 1], INT16_MIN, INT16_MAX, &value)) {
      model = static_cast<int16_t>(value);
      ++i;
    } else if (arg == "--pages" && hasValue && ParseInt(argv[i + 1], 0, INT_MAX, &value)) {
      pages = static_cast<int>(value);
      ++i;
    } else if (arg == "--width" && hasValue && ParseInt(argv[i + 1], 16, 32767, &value)) {
      width = static_cast<int32_t>(value);
      ++i;
    } else if (arg == "--out" && hasValue) {
      outPath = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--library PATH] [--model 605|604] [--pages N] [--width PIXELS] "
                   "[--out FILE]\n",
                   argv[0]);
      return 2;
    }
  }

  // The stream is written as it is sent, so an unwritable file fails first.
  std::FILE* out = nullptr;
  if (outPath != nullptr && (out = std::fopen(outPath, "wb")) == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", outPath);
    return 1;
  }

  Module module;
  if (!LoadModule(path, &module)) return 1;
  std::printf("loaded %s\n", path.c_str());
  Report("OutputInit (retired)", module.retiredInit());

  JobSettings settings;
  std::memset(&settings, 0, sizeof settings);
  settings.mediaCode = 0;  // plain paper
  settings.quality = 10;   // four planes of 2 bits: C, M, Y, k
  settings.inkSet = 1;
  settings.rasterWidth = static_cast<int16_t>(width);
  const int32_t height = width * 5 / 4;

  CorvaneJob* job = nullptr;
  Report("OutputOpen", module.open(&job));
  if (job == nullptr) return 1;
  int16_t result = module.initTwo(&job, &settings, model);
  Report("OutputInitTwo", result);

  size_t streamBytes = 0;
  int pagesDone = 0;
  int failures = result == ResultOk ? 0 : 1;
  for (int page = 0; page < pages && failures == 0; ++page) {
    result = module.initPart(&job, &settings);
    Report("OutputInitPart", result);
    if (result != ResultOk) {
      ++failures;
      break;
    }
    size_t lines = 0, bytes = 0, pieces = 0;
    std::vector<uint8_t> planes[4];
    for (int32_t y = 0; y < height; ++y) {
      RenderLine(y, width, height, planes);
      LineInput line;
      std::memset(&line, 0, sizeof line);
      line.lineNumber = y;
      for (int p = 0; p < 4; ++p) {
        line.planeLines[p].data = planes[p].data();
        line.planeLines[p].end = static_cast<int16_t>(width);
      }
      OutputDescriptor* list = nullptr;
      result = module.produce(&job, &line, &list);
      if (result != ResultOk) {
        Report("OutputProduceThree", result);
        ++failures;
        break;
      }
      if (!Send(list, out, outPath, &bytes)) {
        ++failures;
        break;
      }
      pieces += static_cast<size_t>(list->count);
      ++lines;
      result = module.complete(&job);
      if (result != ResultOk) {
        Report("OutputCompleteThree", result);
        ++failures;
        break;
      }
    }
    streamBytes += bytes;
    std::printf("%-22s    %zu lines, %zu pieces, %zu bytes\n", "OutputProduceThree", lines, pieces,
                bytes);
    if (failures != 0) break;  // OutputClose ends the job in any phase
    OutputDescriptor* list = nullptr;
    result = module.flush(&job, &list);
    Report("OutputFlushThree", result);
    if (result != ResultOk) {
      ++failures;
      break;
    }
    size_t endBytes = 0;
    if (!Send(list, out, outPath, &endBytes)) {
      ++failures;
      break;
    }
    streamBytes += endBytes;
    std::printf("%-22s    %d pieces, %zu bytes\n", "  page end list", list->count, endBytes);
    result = module.complete(&job);
    Report("OutputCompleteThree", result);
    if (result != ResultOk) {
      ++failures;
      break;
    }
    ++pagesDone;
  }
  module.close(&job);
  std::printf("%-22s    done\n", "OutputClose");
  std::printf("stream: %zu bytes for %d of %d page(s)\n", streamBytes, pagesDone, pages);

  if (out != nullptr) {
    if (std::fclose(out) != 0) {
      std::fprintf(stderr, "cannot write %s\n", outPath);
      return 1;
    }
    if (failures != 0) {
      std::fprintf(stderr, "%s holds an incomplete stream\n", outPath);
      return 1;
    }
    std::printf("wrote %s\n", outPath);
  }
  dlclose(module.library);
  // The report is part of what the host promises; losing it is a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "cannot write the standard output\n");
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
