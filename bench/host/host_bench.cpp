// SPDX-License-Identifier: Apache-2.0
// The host library's benchmark: what it costs to turn one contone page into
// the module's planes, beside Ghostscript rendering a page of the same size
// in the same run. The page is A4 at 600 dpi (4960 x 7016), drawn by our
// own code as 8-bit CMYK and as 8-bit RGB; the print mode is the four-ink
// colour mode at normal quality of family A (C M Y K at three, three, two
// and three levels, two bits each).
//
// Measurements, each per page:
//   gs/page      gs -sDEVICE=bitcmyk -dGrayValues=256 on a PostScript page
//                of the same layout, output discarded: the yardstick;
//   gs/blank     the same on an empty page: what of that is gs starting up;
//   page/<input>/<method>/<cores>
//                the PlaneMaker over every line of the CMYK or the RGB
//                page: separation, halftoning and packing, on one core or
//                with a thread per plane;
//   page/<input>/<method>/band64
//                the same with the PlaneMaker's threads, the page handed
//                over in bands of 64 lines (MakeLines);
//   page/<input>/<method>/bands
//                the same work through the public Separator and
//                halftoners, a thread per plane, in bands of 32 lines: the
//                threads separate a band's lines between them, then each
//                halftones its plane's lines of the band, one barrier per
//                band (two bands of tones, so a band's separation overlaps
//                the halftoning of the band before);
//   separate/<input>/1, separate/<input>/photo/1
//                separation alone: every line of the CMYK or the RGB page
//                (or photo, below) through a Separator into its tone lines,
//                on one core;
//   separate/<input>/<page>/<build>
//                the same by the separation's own engine with the kernels of
//                one processor build (baseline, avx2, avx512; a build the
//                processor does not run is skipped), on the page above
//                (document) and on a photo that fills the page, no two
//                pixels beside each other alike (photo);
//   halftone/<method>/<cores>
//                halftoning alone: the CMYK page's inks as given, halftoned
//                and packed, on one core or each plane on its own thread
//                for the whole page.
// Each is taken in rounds (every measurement once per round) and the
// tables at the end use the median of the rounds, as ratios to gs/page.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "contone_page.h"
#include "corvane/host/halftone.h"
#include "corvane/host/page_planes.h"
#include "corvane/host/print_modes.h"
#include "ghostscript_run.h"
#include "host/halftoners.h"
#include "host/separation_engine.h"

namespace corvane_bench {
namespace {

using corvane::host::HalftoneMethod;
using corvane::host::PrintMode;

constexpr int kWidth = 4960, kHeight = 7016;
constexpr int kRounds = 3;

// What every measurement shares, made once outside the timings.
struct Fixture {
  ContonePage cmyk, rgb;
  ContonePage photoCmyk, photoRgb;
  PrintMode mode;
  std::string pagePath, blankPath;
};

Fixture& Shared() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    std::fprintf(stderr, "drawing the %d x %d pages ...\n", kWidth, kHeight);
    f->cmyk = DrawContonePage(ContoneKind::Cmyk8, kWidth, kHeight);
    f->rgb = DrawContonePage(ContoneKind::Rgb8, kWidth, kHeight);
    f->photoCmyk = DrawPhotoPage(ContoneKind::Cmyk8, kWidth, kHeight);
    f->photoRgb = DrawPhotoPage(ContoneKind::Rgb8, kWidth, kHeight);
    JobSettings settings{};
    settings.quality = 10;
    settings.inkSet = 4;
    settings.rasterWidth = kWidth;
    f->mode = *corvane::host::PrintModeFor(corvane::host::Family::A, settings);
    const auto directory = std::filesystem::temp_directory_path();
    f->pagePath = (directory / ("corvane-host-bench-" + std::to_string(getpid()) + ".ps")).string();
    f->blankPath = f->pagePath + ".blank.ps";
    std::ofstream(f->pagePath) << ContonePagePostScript(kWidth, kHeight);
    std::ofstream(f->blankPath) << "%!PS\nshowpage\n";
    return f;
  }();
  return *fixture;
}

void Ghostscript(benchmark::State& state, bool blank) {
  Fixture& f = Shared();
  std::string error;
  for (auto _ : state) {
    if (!RenderWithGhostscript(blank ? f.blankPath : f.pagePath, kWidth, kHeight, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
}

// One plane of the CMYK page: its ink as given, halftoned and packed line
// by line; returns a digest of the packed lines so nothing is left out.
uint64_t HalftonePlane(const ContonePage& page, int channel,
                       corvane::host::PlaneHalftoner& halftoner, int bits) {
  std::vector<uint16_t> tones(static_cast<size_t>(page.width));
  std::vector<uint8_t> packed(corvane::host::PackedLineBytes(page.width, bits));
  uint64_t digest = 0;
  for (int y = 0; y < page.height; ++y) {
    const uint8_t* line = page.Line(y) + channel;
    for (int x = 0; x < page.width; ++x)
      tones[static_cast<size_t>(x)] = static_cast<uint16_t>(line[x * page.channels] * 257);
    halftoner.HalftoneLine(tones.data(), packed.data());
    digest = digest * 31 + packed[static_cast<size_t>(y) % packed.size()];
  }
  return digest;
}

// Each plane of the page halftoned alone; `build` runs the diffusion by one
// processor build (-1: the fastest the processor has, through MakeHalftoner).
void Halftone(benchmark::State& state, HalftoneMethod method, bool planeThreads, int build) {
  Fixture& f = Shared();
  using corvane::host::ProcessorBuild;
  if (build >= 0 && !corvane::host::ProcessorBuildAvailable(static_cast<ProcessorBuild>(build))) {
    state.SkipWithError("this processor does not run the build");
    return;
  }
  const int planes = f.mode.sourcePlaneCount;
  for (auto _ : state) {
    std::vector<std::unique_ptr<corvane::host::PlaneHalftoner>> halftoners;
    for (int p = 0; p < planes; ++p) {
      corvane::host::HalftoneFormat format;
      format.width = kWidth;
      format.levels = f.mode.planes[static_cast<size_t>(p)].levels;
      format.bitsPerPixel = f.mode.planes[static_cast<size_t>(p)].bitsPerPixel;
      format.seed = static_cast<uint32_t>(p);
      if (build >= 0) {
        halftoners.push_back(
            corvane::host::MakeDiffusionHalftoner(format, static_cast<ProcessorBuild>(build)));
      } else {
        halftoners.push_back(corvane::host::MakeHalftoner(method, format));
      }
    }
    std::vector<uint64_t> digests(static_cast<size_t>(planes));
    auto work = [&](int p) {
      digests[static_cast<size_t>(p)] =
          HalftonePlane(f.cmyk, p, *halftoners[static_cast<size_t>(p)],
                        f.mode.planes[static_cast<size_t>(p)].bitsPerPixel);
    };
    if (planeThreads) {
      std::vector<std::thread> threads;
      for (int p = 0; p < planes; ++p)
        threads.emplace_back(work, p);
      for (std::thread& t : threads)
        t.join();
    } else {
      for (int p = 0; p < planes; ++p)
        work(p);
    }
    benchmark::DoNotOptimize(digests.data());
  }
}

// Every line of a page through a PlaneMaker, as a printing host makes it:
// line by line (band 1, MakeLine) or in bands of lines (MakeLines).
void Page(benchmark::State& state, ContoneKind kind, HalftoneMethod method, bool planeThreads,
          int band) {
  Fixture& f = Shared();
  const ContonePage& page = kind == ContoneKind::Cmyk8 ? f.cmyk : f.rgb;
  corvane::host::PlaneMakerOptions options;
  options.halftone = method;
  options.threads = planeThreads ? f.mode.sourcePlaneCount : 1;
  std::string error;
  auto maker =
      corvane::host::MakePlaneMaker(f.mode,
                                    kind == ContoneKind::Cmyk8 ? corvane::host::PixelFormat::Cmyk8
                                                               : corvane::host::PixelFormat::Rgb8,
                                    kWidth, options, &error);
  if (!maker) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    maker->StartPage();
    uint64_t digest = 0;
    std::vector<LineInput> lines(static_cast<size_t>(band));
    for (int y = 0; y < kHeight; y += band) {
      const int count = std::min(band, kHeight - y);
      const bool made =
          band == 1 ? maker->MakeLine(page.Line(y), page.LineBytes(), y, lines.data(), &error)
                    : maker->MakeLines(page.Line(y), page.LineBytes() * static_cast<size_t>(count),
                                       page.LineBytes(), count, y, lines.data(), &error);
      if (!made) {
        state.SkipWithError(error.c_str());
        return;
      }
      for (int i = 0; i < count; ++i)
        digest = digest * 31 +
                 lines[static_cast<size_t>(i)].planeLines[0].data[static_cast<size_t>(y + i) % 64];
    }
    benchmark::DoNotOptimize(digest);
  }
}

// Every line of a page (the document, or the photo) separated on one
// core, nothing else.
void SeparateOnly(benchmark::State& state, ContoneKind kind, bool photo) {
  Fixture& f = Shared();
  const ContonePage& page =
      kind == ContoneKind::Cmyk8 ? (photo ? f.photoCmyk : f.cmyk) : (photo ? f.photoRgb : f.rgb);
  const auto format = kind == ContoneKind::Cmyk8 ? corvane::host::PixelFormat::Cmyk8
                                                 : corvane::host::PixelFormat::Rgb8;
  std::string error;
  auto separator = corvane::host::MakeSeparator(f.mode, format, kWidth, {}, &error);
  if (!separator) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int planes = f.mode.sourcePlaneCount;
  std::vector<std::vector<uint16_t>> tones(static_cast<size_t>(planes),
                                           std::vector<uint16_t>(static_cast<size_t>(kWidth)));
  std::vector<uint16_t*> out;
  for (auto& plane : tones)
    out.push_back(plane.data());
  for (auto _ : state) {
    uint64_t digest = 0;
    for (int y = 0; y < kHeight; ++y) {
      if (!separator->SeparateLine(page.Line(y), page.LineBytes(), out.data(), &error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      digest = digest * 31 +
               tones[static_cast<size_t>(y) % tones.size()][static_cast<size_t>(y) % kWidth];
    }
    benchmark::DoNotOptimize(digest);
  }
}

// Every line of a page separated on one core by one build of the kernels.
void SeparateByBuild(benchmark::State& state, ContoneKind kind, bool photo,
                     corvane::host::ProcessorBuild build) {
  Fixture& f = Shared();
  const ContonePage& page =
      kind == ContoneKind::Cmyk8 ? (photo ? f.photoCmyk : f.cmyk) : (photo ? f.photoRgb : f.rgb);
  const auto format = kind == ContoneKind::Cmyk8 ? corvane::host::PixelFormat::Cmyk8
                                                 : corvane::host::PixelFormat::Rgb8;
  std::string error;
  auto engine = corvane::host::SeparationEngine::Make(f.mode, format, kWidth, {}, &error);
  if (!engine) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (!engine->UseBuild(build)) {
    state.SkipWithError("the processor does not run this build");
    return;
  }
  const int planes = f.mode.sourcePlaneCount;
  std::vector<std::vector<uint16_t>> tones(static_cast<size_t>(planes),
                                           std::vector<uint16_t>(static_cast<size_t>(kWidth)));
  std::vector<uint16_t*> out;
  for (auto& plane : tones)
    out.push_back(plane.data());
  std::vector<uint16_t> scratch(corvane::host::SeparationEngine::ScratchValues(kWidth));
  for (auto _ : state) {
    uint64_t digest = 0;
    for (int y = 0; y < kHeight; ++y) {
      engine->SeparateSpan(page.Line(y), 0, kWidth, out.data(), scratch.data());
      digest = digest * 31 +
               tones[static_cast<size_t>(y) % tones.size()][static_cast<size_t>(y) % kWidth];
    }
    benchmark::DoNotOptimize(digest);
  }
}

// Separation and halftoning in bands with a thread per plane.
void Bands(benchmark::State& state, ContoneKind kind, HalftoneMethod method) {
  constexpr int kBand = 32;
  Fixture& f = Shared();
  const ContonePage& page = kind == ContoneKind::Cmyk8 ? f.cmyk : f.rgb;
  const auto format = kind == ContoneKind::Cmyk8 ? corvane::host::PixelFormat::Cmyk8
                                                 : corvane::host::PixelFormat::Rgb8;
  const int planes = f.mode.sourcePlaneCount;
  const auto width = static_cast<size_t>(kWidth);
  std::string error;
  std::vector<std::unique_ptr<corvane::host::Separator>> separators;
  for (int t = 0; t < planes; ++t) {
    separators.push_back(corvane::host::MakeSeparator(f.mode, format, kWidth, {}, &error));
    if (!separators.back()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  // tones[buffer][line of band][plane]: two bands of every plane's tones.
  std::vector<uint16_t> tones(2 * kBand * static_cast<size_t>(planes) * width);
  auto toneLine = [&](int band, int line, int plane) {
    return tones.data() +
           ((static_cast<size_t>(band & 1) * kBand + static_cast<size_t>(line)) * planes +
            static_cast<size_t>(plane)) *
               width;
  };
  for (auto _ : state) {
    std::vector<std::unique_ptr<corvane::host::PlaneHalftoner>> halftoners;
    for (int p = 0; p < planes; ++p) {
      corvane::host::HalftoneFormat h;
      h.width = kWidth;
      h.levels = f.mode.planes[static_cast<size_t>(p)].levels;
      h.bitsPerPixel = f.mode.planes[static_cast<size_t>(p)].bitsPerPixel;
      h.seed = static_cast<uint32_t>(p);
      halftoners.push_back(corvane::host::MakeHalftoner(method, h));
    }
    const int bands = (kHeight + kBand - 1) / kBand;
    std::barrier sync(planes);
    std::vector<uint64_t> digests(static_cast<size_t>(planes));
    auto work = [&](int t) {
      std::vector<uint8_t> packed(corvane::host::PackedLineBytes(
          kWidth, f.mode.planes[static_cast<size_t>(t)].bitsPerPixel));
      for (int band = 0; band <= bands; ++band) {
        if (band < bands) {
          for (int i = t; i < kBand && band * kBand + i < kHeight; i += planes) {
            uint16_t* out[5] = {};
            for (int p = 0; p < planes; ++p)
              out[p] = toneLine(band, i, p);
            separators[static_cast<size_t>(t)]->SeparateLine(page.Line(band * kBand + i),
                                                             page.LineBytes(), out, nullptr);
          }
        }
        sync.arrive_and_wait();
        if (band == 0) continue;
        const int previous = band - 1;
        for (int i = 0; i < kBand && previous * kBand + i < kHeight; ++i) {
          halftoners[static_cast<size_t>(t)]->HalftoneLine(toneLine(previous, i, t), packed.data());
          digests[static_cast<size_t>(t)] += packed[static_cast<size_t>(i)];
        }
      }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < planes; ++t)
      threads.emplace_back(work, t);
    work(0);
    for (std::thread& t : threads)
      t.join();
    benchmark::DoNotOptimize(digests.data());
  }
}

// Keeps the real time of every round of every measurement.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      seconds_[run.run_name.function_name].push_back(run.GetAdjustedRealTime() * 1e-3);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Median(const std::string& name) const {
    auto it = seconds_.find(name);
    if (it == seconds_.end() || it->second.empty()) return 0;
    std::vector<double> s = it->second;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> seconds_;
};

struct Row {
  const char* name;
  const char* what;
  double target;  // most of gs/page allowed, 0 for none
};

const Row kRows[] = {
    {"gs/page", "Ghostscript, page to 8-bit CMYK", 0},
    {"gs/blank", "Ghostscript, blank page (start-up)", 0},
    {"page/cmyk/diffusion/1", "CMYK page, error diffusion, 1 core", 0},
    {"page/cmyk/diffusion/planes", "CMYK page, error diffusion, threads", 0.5},
    {"page/cmyk/ordered/1", "CMYK page, ordered dither, 1 core", 0},
    {"page/cmyk/ordered/planes", "CMYK page, ordered dither, threads", 0.2},
    {"page/cmyk/diffusion/band64", "CMYK page, error diffusion, MakeLines", 0.5},
    {"page/cmyk/ordered/band64", "CMYK page, ordered dither, MakeLines", 0.2},
    {"page/cmyk/diffusion/bands", "CMYK page, error diffusion, bands", 0.5},
    {"page/cmyk/ordered/bands", "CMYK page, ordered dither, bands", 0.2},
    {"page/rgb/diffusion/1", "RGB page, error diffusion, 1 core", 0},
    {"page/rgb/diffusion/planes", "RGB page, error diffusion, threads", 0.5},
    {"page/rgb/ordered/1", "RGB page, ordered dither, 1 core", 0},
    {"page/rgb/ordered/planes", "RGB page, ordered dither, threads", 0.2},
    {"page/rgb/diffusion/band64", "RGB page, error diffusion, MakeLines", 0.5},
    {"page/rgb/ordered/band64", "RGB page, ordered dither, MakeLines", 0.2},
    {"page/rgb/diffusion/bands", "RGB page, error diffusion, bands", 0.5},
    {"page/rgb/ordered/bands", "RGB page, ordered dither, bands", 0.2},
    {"separate/cmyk/1", "CMYK page, separation alone, 1 core", 0},
    {"separate/rgb/1", "RGB page, separation alone, 1 core", 0},
    {"separate/cmyk/photo/1", "CMYK photo, separation alone, 1 core", 0},
    {"separate/rgb/photo/1", "RGB photo, separation alone, 1 core", 0},
    {"separate/cmyk/document/baseline", "CMYK page, separation, baseline", 0},
    {"separate/cmyk/document/avx2", "CMYK page, separation, AVX2", 0},
    {"separate/cmyk/document/avx512", "CMYK page, separation, AVX-512", 0},
    {"separate/rgb/document/baseline", "RGB page, separation, baseline", 0},
    {"separate/rgb/document/avx2", "RGB page, separation, AVX2", 0},
    {"separate/rgb/document/avx512", "RGB page, separation, AVX-512", 0},
    {"separate/cmyk/photo/baseline", "CMYK photo, separation, baseline", 0},
    {"separate/cmyk/photo/avx2", "CMYK photo, separation, AVX2", 0},
    {"separate/cmyk/photo/avx512", "CMYK photo, separation, AVX-512", 0},
    {"separate/rgb/photo/baseline", "RGB photo, separation, baseline", 0},
    {"separate/rgb/photo/avx2", "RGB photo, separation, AVX2", 0},
    {"separate/rgb/photo/avx512", "RGB photo, separation, AVX-512", 0},
    {"halftone/diffusion/1", "error diffusion, 1 core", 0},
    {"halftone/diffusion/planes", "error diffusion, plane threads", 0},
    {"halftone/diffusion/1/baseline", "error diffusion, 1 core, baseline", 0},
    {"halftone/diffusion/1/avx2", "error diffusion, 1 core, AVX2", 0},
    {"halftone/diffusion/1/avx512", "error diffusion, 1 core, AVX-512", 0},
    {"halftone/diffusion/planes/baseline", "error diffusion, threads, baseline", 0},
    {"halftone/diffusion/planes/avx2", "error diffusion, threads, AVX2", 0},
    {"halftone/diffusion/planes/avx512", "error diffusion, threads, AVX-512", 0},
    {"halftone/ordered/1", "ordered dither, 1 core", 0},
    {"halftone/ordered/planes", "ordered dither, plane threads", 0},
};

void PrintTable(const MedianReporter& reporter) {
  const double yardstick = reporter.Median("gs/page");
  std::printf("\nPer A4 page at 600 dpi (%d x %d), median of %d rounds\n", kWidth, kHeight,
              kRounds);
  std::printf("%-28s %-38s %9s %9s %8s\n", "measurement", "", "ms/page", "/ gs page", "target");
  for (const Row& row : kRows) {
    const double s = reporter.Median(row.name);
    if (s <= 0) continue;
    std::printf("%-28s %-38s %9.1f", row.name, row.what, s * 1e3);
    if (yardstick > 0) {
      std::printf(" %9.3f", s / yardstick);
    } else {
      std::printf(" %9s", "-");
    }
    if (row.target > 0 && yardstick > 0) {
      std::printf("   <= %.2f %s", row.target, s / yardstick <= row.target ? "met" : "MISSED");
    }
    std::printf("\n");
  }
}

void Register(const char* name, auto function, auto... args) {
  benchmark::RegisterBenchmark(name, function, args...)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(2);
}

}  // namespace
}  // namespace corvane_bench

int main(int argc, char** argv) {
  using namespace corvane_bench;
  for (int round = 0; round < kRounds; ++round) {
    Register("gs/page", Ghostscript, false);
    Register("gs/blank", Ghostscript, true);
    for (ContoneKind kind : {ContoneKind::Cmyk8, ContoneKind::Rgb8}) {
      const std::string input = kind == ContoneKind::Cmyk8 ? "cmyk" : "rgb";
      Register(("separate/" + input + "/1").c_str(), SeparateOnly, kind, false);
      Register(("separate/" + input + "/photo/1").c_str(), SeparateOnly, kind, true);
      for (const bool photo : {false, true}) {
        using corvane::host::ProcessorBuild;
        for (const auto& [build, name] : {std::pair{ProcessorBuild::kBaseline, "baseline"},
                                          std::pair{ProcessorBuild::kAvx2, "avx2"},
                                          std::pair{ProcessorBuild::kAvx512, "avx512"}}) {
          Register(("separate/" + input + (photo ? "/photo/" : "/document/") + name).c_str(),
                   SeparateByBuild, kind, photo, build);
        }
      }
      for (HalftoneMethod method : {HalftoneMethod::Diffusion, HalftoneMethod::Ordered}) {
        const std::string name =
            "page/" + input + "/" + std::string(corvane::host::HalftoneMethodName(method));
        Register((name + "/1").c_str(), Page, kind, method, false, 1);
        Register((name + "/planes").c_str(), Page, kind, method, true, 1);
        Register((name + "/band64").c_str(), Page, kind, method, true,
                 corvane::host::kMostBandLines);
        Register((name + "/bands").c_str(), Bands, kind, method);
      }
    }
    Register("halftone/diffusion/1", Halftone, HalftoneMethod::Diffusion, false, -1);
    Register("halftone/diffusion/planes", Halftone, HalftoneMethod::Diffusion, true, -1);
    for (const bool threads : {false, true}) {
      using corvane::host::ProcessorBuild;
      for (const auto& [build, name] : {std::pair{ProcessorBuild::kBaseline, "baseline"},
                                        std::pair{ProcessorBuild::kAvx2, "avx2"},
                                        std::pair{ProcessorBuild::kAvx512, "avx512"}}) {
        Register((std::string("halftone/diffusion/") + (threads ? "planes/" : "1/") + name).c_str(),
                 Halftone, HalftoneMethod::Diffusion, threads, static_cast<int>(build));
      }
    }
    Register("halftone/ordered/1", Halftone, HalftoneMethod::Ordered, false, -1);
    Register("halftone/ordered/planes", Halftone, HalftoneMethod::Ordered, true, -1);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter);
  std::filesystem::remove(Shared().pagePath);
  std::filesystem::remove(Shared().blankPath);
  benchmark::Shutdown();
  return 0;
}
