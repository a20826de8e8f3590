// SPDX-License-Identifier: Apache-2.0
// corvane-print beside Ghostscript alone, and the CUPS filter beside
// corvane-print, in the same run.
//
//   corvane_print_bench [--benchmark_... options]
//
// Inputs made here, at 600 dpi on A4: a 20-page manual (headings,
// paragraphs, a table, rules; PostScript written here, made a PDF by
// Ghostscript's pdfwrite), an A4 photo page drawn here as a JPEG and as a
// PDF holding that JPEG, and the built-in test page. For each input a round
// runs, one after the other in an order that turns from round to round:
//
//   print     corvane-print at its default settings, to /dev/null;
//   one       the same with --threads 1;
//   gs        Ghostscript alone rendering the document to ppmraw, output
//             discarded (the photo's PDF stands for its JPEG too; the test
//             page has none);
//   filter    rastertocorvane fed the same pages as CUPS raster (made once
//             by Ghostscript's cups device, CMYK, compressed), printing to
//             /dev/null;
//   print B   corvane-print for the other family (--printer b).
//
// Wall and CPU time (the process and the children it reaped, so
// corvane-print's include its Ghostscript processes) and the largest
// resident size of each run are kept; the report gives medians and the
// ratios of each round, against the targets.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kResolution = 600;
constexpr int kManualPages = 20;

struct Timing {
  double seconds = 0;
  double cpuSeconds = 0;
  double residentMb = 0;
  bool ok = false;
};

// Runs a program with standard output and error discarded (and extra
// environment entries); wall and CPU time, the largest resident size.
Timing TimeProgram(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {}) {
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry)
    env.emplace_back(*entry);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (std::string& entry : env)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Timing timing;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return timing;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  timing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  timing.residentMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  timing.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return timing;
}

bool Run(std::vector<std::string> args) {
  return TimeProgram(std::move(args)).ok;
}

// A manual: a chapter heading and rule on every page, numbered sections of
// body text, a table on every third page, a page number.
std::string ManualPostScript() {
  static const char* kWords[] = {
      "the",        "printer",    "driver", "page",   "band", "line",    "plane",  "colour",
      "halftone",   "separation", "module", "stream", "job",  "paper",   "media",  "quality",
      "resolution", "ink",        "nozzle", "head",   "cyan", "magenta", "yellow", "black",
      "light",      "dot",        "pixel",  "raster", "pipe", "process", "thread", "settings"};
  uint32_t seed = 1;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  auto word = [&] { return std::string(kWords[next() % (sizeof kWords / sizeof *kWords)]); };
  std::string ps = "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(kManualPages) + "\n%%EndComments\n";
  for (int page = 1; page <= kManualPages; ++page) {
    const std::string p = std::to_string(page);
    ps += "%%Page: " + p + " " + p + "\n";
    ps += "/Helvetica-Bold findfont 18 scalefont setfont 72 770 moveto (" + p + ". Chapter " + p +
          ") show\n0.5 setlinewidth 72 760 moveto 523 760 lineto stroke\n";
    ps += "/Times-Roman findfont 10 scalefont setfont\n";
    int y = 740;
    for (int section = 0; section < 5 && y > 100; ++section) {
      if (section == 2 && page % 3 == 0) {
        ps += "0.3 setlinewidth\n";
        for (int row = 0; row < 6; ++row) {
          ps += "72 " + std::to_string(y - row * 14) + " moveto 523 " +
                std::to_string(y - row * 14) + " lineto stroke\n";
          for (int column = 0; column < 4; ++column) {
            ps += std::to_string(80 + column * 110) + " " + std::to_string(y - row * 14 - 10) +
                  " moveto (" + word() + " " + std::to_string(row * 4 + column) + ") show\n";
          }
        }
        for (int column = 0; column < 5; ++column) {
          const std::string x = std::to_string(72 + column * 113);
          ps += x + " " + std::to_string(y) + " moveto " + x + " " + std::to_string(y - 70) +
                " lineto stroke\n";
        }
        y -= 90;
        continue;
      }
      ps += "/Helvetica-Bold findfont 12 scalefont setfont 72 " + std::to_string(y) + " moveto (" +
            p + "." + std::to_string(section + 1) +
            " Section heading) show /Times-Roman findfont 10 scalefont setfont\n";
      y -= 16;
      const int lines = 6 + static_cast<int>(next() % 5);
      for (int line = 0; line < lines && y >= 80; ++line, y -= 12) {
        std::string text;
        for (int w = 0; w < 14; ++w) {
          if (w) text += ' ';
          text += word();
        }
        ps += "72 " + std::to_string(y) + " moveto (" + text + ") show\n";
      }
      y -= 10;
    }
    ps += "/Helvetica findfont 8 scalefont setfont 290 40 moveto (" + p + ") show\nshowpage\n";
  }
  return ps + "%%EOF\n";
}

// A photo drawn here: sky, hills, a sun and fine texture, at 150 dpi on A4,
// as a JPEG of quality 90.
std::vector<uint8_t> PhotoJpeg(int* width, int* height) {
  const int w = 1240, h = 1754;
  *width = w;
  *height = h;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = static_cast<double>((seed >> 24) & 0x1F) - 16;
      const double hill = h * 0.55 + 90 * std::sin(x * 0.006) + 40 * std::sin(x * 0.021 + 1);
      double r, g, b;
      if (y < hill) {
        const double t = static_cast<double>(y) / hill;
        r = 90 + 120 * t;
        g = 140 + 90 * t;
        b = 230 - 20 * t;
        const double dx = x - w * 0.7, dy = y - h * 0.18;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < 120) {
          r = 255;
          g = 230 - d * 0.3;
          b = 120;
        }
      } else {
        const double t = (y - hill) / (h - hill);
        r = 60 + 80 * t + 30 * std::sin(x * 0.05 + y * 0.03);
        g = 120 - 40 * t + 25 * std::sin(x * 0.013 - y * 0.02);
        b = 40 + 30 * t;
      }
      uint8_t* at = pixels.data() + (static_cast<size_t>(y) * w + x) * 3;
      at[0] = static_cast<uint8_t>(std::clamp(r + noise, 0.0, 255.0));
      at[1] = static_cast<uint8_t>(std::clamp(g + noise, 0.0, 255.0));
      at[2] = static_cast<uint8_t>(std::clamp(b + noise, 0.0, 255.0));
    }
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = pixels.data() + static_cast<size_t>(cinfo.next_scanline) * w * 3;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> jpeg(out, out + outSize);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return jpeg;
}

// PostScript that places the JPEG over the whole A4 page, its data read as
// DCT, so that pdfwrite keeps it a JPEG inside the PDF.
std::string PhotoPostScript(const std::vector<uint8_t>& jpeg, int width, int height) {
  std::string ps =
      "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
      "/DeviceRGB setcolorspace 0 0 translate 595 842 scale\n"
      "<< /ImageType 1 /Width " +
      std::to_string(width) + " /Height " + std::to_string(height) +
      " /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [" + std::to_string(width) +
      " 0 0 -" + std::to_string(height) + " 0 " + std::to_string(height) +
      "] /DataSource currentfile /DCTDecode filter >> image\n";
  ps.append(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  return ps + "\nshowpage\n%%EOF\n";
}

struct Input {
  std::string name;
  std::string file;    // empty: the built-in test page
  std::string gsFile;  // what Ghostscript alone renders; empty: nothing
  std::string raster;  // the filter's CUPS raster; empty: not run
  int pages = 1;
};

struct Setup {
  fs::path directory;
  std::vector<Input> inputs;
  bool ok = true;
};

const std::string kGhostscript = "gs";

// CUPS raster of a document, CMYK 8-bit chunky, compressed.
bool MakeRaster(const std::string& document, const std::string& raster) {
  return Run({kGhostscript, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=cups",
              "-dcupsColorSpace=6", "-dcupsBitsPerColor=8", "-dcupsRasterVersion=2",
              "-r" + std::to_string(kResolution), "-sPAPERSIZE=a4", "-dFIXEDMEDIA", "-dPDFFitPage",
              "-sOutputFile=" + raster, document});
}

const Setup& TheSetup() {
  static const Setup setup = [] {
    Setup made;
    char pattern[] = "/tmp/corvane-print-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    made.directory = pattern;
    const fs::path dir = made.directory;
    const std::string manualPs = (dir / "manual.ps").string();
    const std::string manualPdf = (dir / "manual.pdf").string();
    std::ofstream(manualPs) << ManualPostScript();
    int width = 0, height = 0;
    const std::vector<uint8_t> jpeg = PhotoJpeg(&width, &height);
    const std::string photoJpeg = (dir / "photo.jpg").string();
    const std::string photoPs = (dir / "photo.ps").string();
    const std::string photoPdf = (dir / "photo.pdf").string();
    std::ofstream(photoJpeg, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));
    std::ofstream(photoPs, std::ios::binary) << PhotoPostScript(jpeg, width, height);
    for (const auto& [ps, pdf] : {std::pair{manualPs, manualPdf}, std::pair{photoPs, photoPdf}}) {
      made.ok = made.ok && Run({kGhostscript, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, ps});
    }
    const std::string manualRaster = (dir / "manual.ras").string();
    const std::string photoRaster = (dir / "photo.ras").string();
    made.ok = made.ok && MakeRaster(manualPdf, manualRaster) && MakeRaster(photoPdf, photoRaster);
    made.inputs = {
        {"manual PDF, 20 pages", manualPdf, manualPdf, manualRaster, kManualPages},
        {"photo PDF", photoPdf, photoPdf, photoRaster, 1},
        {"photo JPEG", photoJpeg, photoPdf, "", 1},
        {"test page", "", "", "", 1},
    };
    return made;
  }();
  return setup;
}

std::vector<std::string> GhostscriptAlone(const Input& input) {
  return {kGhostscript,
          "-q",
          "-dSAFER",
          "-dBATCH",
          "-dNOPAUSE",
          "-sDEVICE=ppmraw",
          "-r" + std::to_string(kResolution),
          "-sPAPERSIZE=a4",
          "-dFIXEDMEDIA",
          "-sOutputFile=/dev/null",
          input.gsFile};
}

std::vector<std::string> CorvanePrint(const Input& input, bool oneThread, bool familyB = false) {
  std::vector<std::string> args = {CORVANE_PRINT_PROGRAM,       "--quiet", "--resolution",
                                   std::to_string(kResolution), "--paper", "a4"};
  if (familyB) {
    args.push_back("--printer");
    args.push_back("b");
  }
  if (oneThread) {
    args.push_back("--threads");
    args.push_back("1");
  }
  if (!input.file.empty()) args.push_back(input.file);
  args.push_back("-o");
  args.push_back("/dev/null");
  return args;
}

Timing Filter(const Input& input) {
  return TimeProgram(
      {CORVANE_CUPS_FILTER, "1", "bench", "bench", "1", "corvane-family=a", input.raster},
      {"CORVANE_LIBRARY_DIR=" CORVANE_MODULE_LIBRARY_DIR});
}

enum Kind { kPrint, kOne, kGs, kFilter, kPrintB, kKinds };
const char* const kKindNames[kKinds] = {"print", "one", "gs", "filter", "print B"};

// Every run of every input, by kind, in rounds.
std::map<std::string, std::vector<Timing>> results[kKinds];

void PrintBesideGhostscript(benchmark::State& state) {
  const Setup& setup = TheSetup();
  if (!setup.ok) {
    state.SkipWithError("the inputs could not be made (is Ghostscript installed?)");
    return;
  }
  const Input& input = setup.inputs[static_cast<size_t>(state.range(0))];
  state.SetLabel(input.name);
  int turn = 0;
  for (auto _ : state) {
    // The kinds take turns going first, so that each sees the machine as
    // the others do.
    for (int k = 0; k < kKinds; ++k) {
      const int kind = (k + turn) % kKinds;
      if (kind == kGs && input.gsFile.empty()) continue;
      if (kind == kFilter && input.raster.empty()) continue;
      Timing timing;
      switch (kind) {
        case kPrint:
          timing = TimeProgram(CorvanePrint(input, false));
          break;
        case kOne:
          timing = TimeProgram(CorvanePrint(input, true));
          break;
        case kGs:
          timing = TimeProgram(GhostscriptAlone(input));
          break;
        case kPrintB:
          timing = TimeProgram(CorvanePrint(input, false, true));
          break;
        default:
          timing = Filter(input);
          break;
      }
      if (!timing.ok) {
        state.SkipWithError((std::string(kKindNames[kind]) + " failed").c_str());
        return;
      }
      if (kind == kPrint) state.SetIterationTime(timing.seconds);
      results[kind][input.name].push_back(timing);
    }
    ++turn;
  }
  state.counters["pages"] = input.pages;
}
BENCHMARK(PrintBesideGhostscript)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double MedianOf(const std::vector<Timing>& runs, double Timing::*field) {
  std::vector<double> values;
  for (const Timing& run : runs)
    values.push_back(run.*field);
  return Median(values);
}

// The median of the per-round ratios of two kinds' wall times.
double MedianRatio(const std::vector<Timing>& a, const std::vector<Timing>& b) {
  std::vector<double> ratios;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    ratios.push_back(a[i].seconds / b[i].seconds);
  return Median(ratios);
}

void Report() {
  const Setup& setup = TheSetup();
  std::printf(
      "\nAt %d dpi on A4, medians of the rounds (CPU includes the Ghostscript processes "
      "a run reaped)\n",
      kResolution);
  std::printf("%-22s %-9s %8s %8s %10s %8s\n", "input", "run", "wall s", "CPU s", "CPU/page ms",
              "RSS MB");
  for (const Input& input : setup.inputs) {
    for (int kind = 0; kind < kKinds; ++kind) {
      const auto found = results[kind].find(input.name);
      if (found == results[kind].end() || found->second.empty()) continue;
      const auto& runs = found->second;
      std::printf("%-22s %-9s %8.3f %8.3f %10.0f %8.0f\n", input.name.c_str(), kKindNames[kind],
                  MedianOf(runs, &Timing::seconds), MedianOf(runs, &Timing::cpuSeconds),
                  1000 * MedianOf(runs, &Timing::cpuSeconds) / input.pages,
                  MedianOf(runs, &Timing::residentMb));
    }
  }
  std::printf("\nTargets\n");
  for (const Input& input : setup.inputs) {
    const auto& print = results[kPrint][input.name];
    if (print.empty()) continue;
    const auto& one = results[kOne][input.name];
    std::printf("%s:\n", input.name.c_str());
    const auto gsRuns = results[kGs].find(input.name);
    const std::vector<Timing>* gsOf = gsRuns != results[kGs].end() ? &gsRuns->second : nullptr;
    if (!gsOf && !input.gsFile.empty()) {
      // The JPEG is measured against the Ghostscript run of its PDF.
      for (const Input& other : setup.inputs) {
        if (other.file == input.gsFile && results[kGs].count(other.name))
          gsOf = &results[kGs][other.name];
      }
    }
    if (gsOf && !gsOf->empty()) {
      std::printf("  wall, corvane-print / Ghostscript alone: %.2f (target <= 1.0)\n",
                  gsOf->size() == print.size()
                      ? MedianRatio(print, *gsOf)
                      : MedianOf(print, &Timing::seconds) / MedianOf(*gsOf, &Timing::seconds));
    }
    const double cpuPerPage = 1000 * MedianOf(print, &Timing::cpuSeconds) / input.pages;
    const double gsCpuPerPage =
        gsOf && !gsOf->empty() ? 1000 * MedianOf(*gsOf, &Timing::cpuSeconds) / input.pages : 0;
    std::printf(
        "  CPU per page: %.0f ms, of which about %.0f ms is Ghostscript's rendering "
        "(target <= %d ms)\n",
        cpuPerPage, gsCpuPerPage, input.name.find("manual") != std::string::npos ? 70 : 350);
    std::printf("  resident: %.0f MB (target <= 300 MB)\n", MedianOf(print, &Timing::residentMb));
    const auto& printB = results[kPrintB][input.name];
    if (gsOf && !gsOf->empty() && !printB.empty()) {
      std::printf("  family B: wall %.2f x Ghostscript alone, %.0f ms CPU per page, %.0f MB\n",
                  gsOf->size() == printB.size()
                      ? MedianRatio(printB, *gsOf)
                      : MedianOf(printB, &Timing::seconds) / MedianOf(*gsOf, &Timing::seconds),
                  1000 * MedianOf(printB, &Timing::cpuSeconds) / input.pages,
                  MedianOf(printB, &Timing::residentMb));
    }
    if (!one.empty()) {
      std::printf("  --threads 1: %.3f s wall, %.0f ms CPU per page\n",
                  MedianOf(one, &Timing::seconds),
                  1000 * MedianOf(one, &Timing::cpuSeconds) / input.pages);
    }
    const auto& filter = results[kFilter][input.name];
    if (!filter.empty() && !one.empty()) {
      // The filter renders nothing: it is set beside corvane-print's own
      // work on one thread, without Ghostscript's.
      const double own =
          MedianOf(one, &Timing::cpuSeconds) - (gsOf ? MedianOf(*gsOf, &Timing::cpuSeconds) : 0);
      std::printf(
          "  CUPS filter: %.0f ms CPU per page, %.2f x corvane-print's own on one thread "
          "(target <= 1.25)\n",
          1000 * MedianOf(filter, &Timing::cpuSeconds) / input.pages,
          MedianOf(filter, &Timing::cpuSeconds) / own);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Report();
  fs::remove_all(TheSetup().directory);
  return 0;
}
