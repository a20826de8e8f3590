// SPDX-License-Identifier: Apache-2.0
// corvane-print beside Ghostscript alone, in the same run.
//
//   corvane_print_bench [--benchmark_... options]
//
// A six-page document of our own (text, ramps, fine lines, filled shapes)
// is printed at 600 dpi on A4 by corvane-print to /dev/null, and rendered by
// Ghostscript alone to the same contone device at the same resolution and
// paper, its pages discarded. Each round runs both, alternating which goes
// first, so that the two times of a pair see the same machine; the ratio of
// each pair is kept and the median with its quartiles reported at the end.
// Since the module and the halftoning run beside Ghostscript's rendering,
// the target is at most 1.25 times Ghostscript's time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 6;
constexpr int kResolution = 600;

struct Timing {
  double seconds = 0;
  double cpuSeconds = 0;
  bool ok = false;
};

// Runs a program with standard output and error discarded; wall and CPU time.
Timing TimeProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Timing timing;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return timing;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  timing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  timing.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return timing;
}

// Six pages a report might have: headings and body text, grey and colour
// ramps, hairlines, filled shapes.
std::string Document() {
  std::string ps =
      "%!PS-Adobe-3.0\n%%Pages: 6\n%%EndComments\n"
      "/body { /Times-Roman findfont 10 scalefont setfont 0 setgray\n"
      "  760 -14 80 { 60 exch moveto (The quick brown fox jumps over the lazy dog; "
      "0123456789 corvane print test) show } for } def\n";
  for (int page = 1; page <= kPages; ++page) {
    ps += "%%Page: " + std::to_string(page) + " " + std::to_string(page) + "\n";
    ps += "/Helvetica-Bold findfont 24 scalefont setfont 60 790 moveto (Page " +
          std::to_string(page) + ") show\n";
    switch (page % 3) {
      case 1:
        ps += "body\n";
        break;
      case 2:
        ps +=
            "0 1 99 { dup 100 div 1 exch sub setgray 5 mul 40 add 500 5 200 rectfill } for\n"
            "0 1 99 { dup 100 div 1 0 3 -1 roll 0 setcmykcolor 5 mul 40 add 300 5 150 "
            "rectfill } for\n"
            "0.2 setlinewidth 0 4 200 { dup 40 exch 80 add moveto 540 exch 80 add lineto } "
            "for stroke\n";
        break;
      default:
        ps +=
            "0 30 330 { dup 360 div 0.8 0.9 sethsbcolor 300 420 200 4 -1 roll dup 30 add "
            "arc 300 420 lineto fill } for\n"
            "0 0.5 0 setrgbcolor 60 80 200 150 rectfill 0 0 1 setrgbcolor 350 80 180 150 "
            "rectfill\nbody\n";
        break;
    }
    ps += "showpage\n";
  }
  return ps + "%%EOF\n";
}

struct Setup {
  fs::path directory;
  fs::path document;
};

const Setup& TheSetup() {
  static const Setup setup = [] {
    Setup made;
    char pattern[] = "/tmp/corvane-print-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    made.directory = pattern;
    made.document = made.directory / "report.ps";
    std::ofstream(made.document) << Document();
    return made;
  }();
  return setup;
}

std::vector<double> ratios, printSeconds, gsSeconds, printCpu, gsCpu;

std::vector<std::string> GhostscriptAlone() {
  // The device, resolution and paper corvane-print asks Ghostscript for.
  return {"gs",
          "-q",
          "-dSAFER",
          "-dBATCH",
          "-dNOPAUSE",
          "-sDEVICE=" CORVANE_PRINT_GS_DEVICE,
          "-r" + std::to_string(kResolution),
          "-sPAPERSIZE=a4",
          "-dFIXEDMEDIA",
          "-sOutputFile=/dev/null",
          TheSetup().document.string()};
}

std::vector<std::string> CorvanePrint() {
  return {CORVANE_PRINT_PROGRAM,        "--quiet", "--resolution",
          std::to_string(kResolution),  "--paper", "a4",
          TheSetup().document.string(), "-o",      "/dev/null"};
}

void PrintBesideGhostscript(benchmark::State& state) {
  bool printFirst = false;
  for (auto _ : state) {
    Timing print, gs;
    if (printFirst) {
      print = TimeProgram(CorvanePrint());
      gs = TimeProgram(GhostscriptAlone());
    } else {
      gs = TimeProgram(GhostscriptAlone());
      print = TimeProgram(CorvanePrint());
    }
    printFirst = !printFirst;
    if (!print.ok || !gs.ok) {
      state.SkipWithError(print.ok ? "gs failed" : "corvane-print failed");
      return;
    }
    state.SetIterationTime(print.seconds);
    ratios.push_back(print.seconds / gs.seconds);
    printSeconds.push_back(print.seconds);
    gsSeconds.push_back(gs.seconds);
    printCpu.push_back(print.cpuSeconds);
    gsCpu.push_back(gs.cpuSeconds);
  }
  state.counters["pages"] = kPages;
}
BENCHMARK(PrintBesideGhostscript)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double position = q * static_cast<double>(values.size() - 1);
  const size_t below = static_cast<size_t>(position);
  const size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(TheSetup().directory);
  if (ratios.empty()) return 0;
  std::printf(
      "\n%d pages at %d dpi on A4, %zu rounds (median, quartiles)\n"
      "  Ghostscript alone (" CORVANE_PRINT_GS_DEVICE
      "):  %.3f s wall, %.3f s CPU\n"
      "  corvane-print:                  %.3f s wall, %.3f s CPU\n"
      "  corvane-print / Ghostscript:    %.3f  (%.3f .. %.3f)  target <= 1.25\n",
      kPages, kResolution, ratios.size(), Quantile(gsSeconds, 0.5), Quantile(gsCpu, 0.5),
      Quantile(printSeconds, 0.5), Quantile(printCpu, 0.5), Quantile(ratios, 0.5),
      Quantile(ratios, 0.25), Quantile(ratios, 0.75));
  return 0;
}
