// SPDX-License-Identifier: Apache-2.0
// corvane-print: prints documents, images or the built-in test page as one
// job to a printer command stream.
//
// The options become the module's job settings and the page geometry, which
// are checked against the build's print modes before anything is written;
// then the pages run through the pipeline (read, separate and halftone,
// module) into the output, and the stream is decoded back into previews on
// request. Exit status: 0 printed, 1 failed while printing or stopped (a
// signal, the time limit), 2 usage or a combination no mode prints, 3
// unreadable, damaged or too large input, 4 Ghostscript failed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/host/page_planes.h"
#include "corvane/host/settings.h"
#include "corvane/host/settings_choice.h"
#include "document_road.h"
#include "job_stop.h"
#include "mode_table.h"
#include "module_job.h"
#include "open_page_source.h"
#include "output_file.h"
#include "page_fit.h"
#include "page_source.h"
#include "print_options.h"
#include "print_pipeline.h"
#include "progress.h"
#include "stream_preview.h"
#include "subprocess/stop_request.h"

namespace {

using namespace corvane;
using namespace corvane::print;

void Complain(const std::string& message) {
  std::fprintf(stderr, "corvane-print: %s\n", message.c_str());
}

// The input that is the output file itself, if any: printing over it would
// destroy the document.
std::optional<std::string> InputThatIsTheOutput(const PrintOptions& options) {
  struct stat output {};
  const bool toStandardOutput = options.output == "-";
  if (toStandardOutput ? fstat(STDOUT_FILENO, &output) != 0
                       : stat(options.output.c_str(), &output) != 0) {
    return std::nullopt;
  }
  if (!S_ISREG(output.st_mode)) return std::nullopt;
  for (const std::string& input : options.inputs) {
    struct stat status {};
    const bool read =
        input == "-" ? fstat(STDIN_FILENO, &status) == 0 : stat(input.c_str(), &status) == 0;
    if (read && status.st_dev == output.st_dev && status.st_ino == output.st_ino) {
      return input == "-" ? std::string("standard input") : input;
    }
  }
  return std::nullopt;
}

// The module's settings for the options at a raster width, or the reason
// they cannot print. A combination no mode prints falls back to the
// nearest that does (the host library's rule), with *warning set.
std::optional<host::ResolvedSettings> Resolve(const PrintOptions& options, int width,
                                              std::string* error, std::string* warning) {
  host::SettingsRequest request{options.settings, options.firmness};
  request.named.rasterWidth = std::clamp(width, 1, 32767);
  auto choice = host::ChooseSettings(options.family, request, error);
  if (!choice) {
    *error += "\n(corvane-print --printer " + std::string(host::FamilyName(options.family)) +
              " --list-modes shows every combination)";
    return std::nullopt;
  }
  *warning = choice->warning;
  return choice->resolved;
}

// How the halftoning threads are spread: over pages (workers that each make
// whole pages, and hold at most one page ahead) and, within a page, over a
// pool of threads the workers share, which take the parts of whichever
// page's band is waiting. The pool is as large as the budget less one and
// keeps to the budget with the workers: while every worker has a band it
// adds nothing (or the threads beyond the workers), and the last page of a
// job, or a single one, gets the whole budget.
struct ThreadPlan {
  int pageWorkers = 1;
  int planeParts = 1;  // the parts of a band: its planes, and two that only separate
  std::shared_ptr<host::SharedThreads> shared;  // none on a budget of one thread
};

constexpr int kMostPageWorkers = 6;

ThreadPlan PlanThreads(const PrintOptions& options, int planes) {
  int budget = options.threads;
  if (budget <= 0) {
    // The reading and module stages have a thread each.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    budget = std::clamp(cores - 2, 1, 64);
  }
  ThreadPlan plan;
  plan.pageWorkers = std::min(budget, kMostPageWorkers);
  if (budget > 1) {
    plan.shared = host::MakeSharedThreads(budget - 1, budget);
    plan.planeParts = std::clamp(planes + 2, 2, 64);
  }
  return plan;
}

host::PlaneMakerOptions PlaneOptionsFor(const PrintOptions& options, bool monochrome,
                                        const PageInfo* page, const ThreadPlan* threads) {
  host::PlaneMakerOptions made;
  made.halftone = options.halftone;
  made.colour.monochrome = monochrome;
  made.colour.black = options.black;
  made.colour.printerProfilePath = options.iccProfile;
  made.colour.intent = options.intent;
  made.colour.correction = options.correction;
  made.colour.totalInkLimitPercent = options.inkLimitPercent;
  made.colour.toneCurves = options.toneCurves;
  if (page) made.colour.inputProfile = page->iccProfile;
  if (threads) {
    made.threads = threads->planeParts;
    made.sharedThreads = threads->shared;
  }
  return made;
}

// The input or the output that a preview file would overwrite, if any.
std::optional<std::string> FileAPreviewWouldOverwrite(const PrintOptions& options,
                                                      const std::string& output, int pages) {
  std::vector<std::pair<std::string, struct stat>> kept;
  for (const std::string& input : options.inputs) {
    struct stat status {};
    if (input != "-" && stat(input.c_str(), &status) == 0) kept.emplace_back(input, status);
  }
  struct stat status {};
  if (output != "-" && stat(output.c_str(), &status) == 0) kept.emplace_back(output, status);
  for (int page = 1; page <= pages; ++page) {
    const std::string preview = options.previewPrefix + "-" + std::to_string(page) + ".png";
    struct stat existing {};
    if (stat(preview.c_str(), &existing) != 0) continue;
    for (const auto& [name, file] : kept) {
      if (file.st_dev == existing.st_dev && file.st_ino == existing.st_ino) {
        return preview + " is " + name;
      }
    }
  }
  return std::nullopt;
}

int Print(const PrintOptions& givenOptions) {
  const auto started = std::chrono::steady_clock::now();
  // From here on a signal or the time limit stops the job wherever it is:
  // the signals are taken by the watcher alone, so they are blocked before
  // any other thread starts.
  BlockStopSignals();
  process::StopRequest stop;
  JobStopWatch watch(&stop, givenOptions.timeoutSeconds);
  PrintOptions options = givenOptions;
  options.render.stop = &stop;
  Progress progress(stderr, isatty(STDERR_FILENO) != 0, options.quiet);
  RenderRequest render = options.render;
  const int width = render.PageWidth();
  std::string error;

  // The mode does not depend on the width: found first, it says how wide a
  // page it takes, so that a page too wide is refused with what fits.
  std::string warning;
  auto narrow = Resolve(options, 1, &error, &warning);
  if (!narrow) {
    Complain(error);
    return kExitUsage;
  }
  if (!warning.empty()) Complain("warning: " + warning);
  if (auto problem = PageFitProblem(narrow->mode, render)) {
    Complain(*problem);
    return kExitUsage;
  }
  auto resolved = Resolve(options, width, &error, &warning);
  if (!resolved) {
    Complain(error);
    return kExitUsage;
  }
  const host::PrintMode mode = resolved->mode;
  // A monochrome job (or the K-only mode) prints its grey on black alone.
  const bool monochrome = resolved->monochrome || mode.colourMode == 2;
  render.documentFormat = DocumentFormatFor(monochrome, !options.iccProfile.empty());
  render.black = options.black;
  const ThreadPlan threads = PlanThreads(options, mode.sourcePlaneCount);
  // A PDF is rendered by as many Ghostscript processes as there are page
  // workers, each a share of its pages, which its own reader hands to its
  // worker.
  render.documentProcesses = threads.pageWorkers;
  if (render.PageHeight() < 1) {
    Complain("the paper is less than one line high at " + std::to_string(render.resolution) +
             " dpi; choose a taller paper or a higher --resolution");
    return kExitUsage;
  }
  if (!options.iccProfile.empty()) {
    // A profile that does not load is found now, before the output is made.
    if (!host::MakePlaneMaker(mode, host::PixelFormat::Rgb8, width,
                              PlaneOptionsFor(options, monochrome, nullptr, nullptr), &error)) {
      Complain("cannot use the profile " + options.iccProfile + ": " + error);
      return kExitUnreadable;
    }
  }

  if (auto input = InputThatIsTheOutput(options)) {
    Complain("the output " +
             (options.output == "-" ? std::string("(standard output)") : options.output) +
             " is the input " + *input + ": printing would overwrite it; choose another output");
    return kExitUsage;
  }

  auto module = LoadModule(options.family, options.libraryPath, &error);
  if (!module) {
    Complain(error);
    return kExitFailed;
  }

  // The first input is opened before the output, so that a missing file
  // leaves no empty output behind.
  const std::vector<std::string>& inputs = options.inputs;
  SourceFailure failure;
  std::unique_ptr<PageSource> first =
      inputs.empty() ? OpenTestPage(render) : OpenPageSource(inputs[0], render, &failure);
  if (!first) {
    if (stop.Requested()) {
      Complain(watch.Reason() + "; the job was not printed");
      return kExitFailed;
    }
    Complain(failure.message);
    return failure.exitCode;
  }

  auto output = OutputFile::Open(options.output, &error);
  if (!output) {
    Complain(error);
    return kExitFailed;
  }
  if (!options.previewPrefix.empty()) output->KeepCopy();
  watch.RemoveOnForcedExit(output->TemporaryPath());

  // Every failure from here on leaves an incomplete stream. A stopped job
  // says why it was stopped, whatever part of it noticed first.
  auto fail = [&](int exitCode, const std::string& message) {
    progress.Interrupt();
    if (stop.Requested()) {
      exitCode = kExitFailed;
      Complain(watch.Reason());
    } else {
      Complain(message);
    }
    Complain(output->Discard(options.keepPartial) + "; the job was not printed");
    return exitCode;
  };

  ModuleJob job(*module, resolved->job, *output);
  if (!job.Begin(host::ModelIdentifierOf(options.family))) {
    return fail(kExitFailed, module->path + " did not take the job: " + job.Error() +
                                 " (is it the build of --printer " +
                                 std::string(host::FamilyName(options.family)) + "?)");
  }

  PipelineSetup setup;
  setup.inputCount = std::max<size_t>(1, inputs.size());
  setup.openInput = [&](size_t index, SourceFailure* sourceFailure) {
    if (index == 0) return std::move(first);
    return OpenPageSource(inputs[index], render, sourceFailure);
  };
  setup.pages = options.pages;
  setup.pageWidth = width;
  for (int p = 0; p < mode.sourcePlaneCount; ++p) {
    setup.planeBytes.push_back(
        host::PackedLineBytes(width, mode.planes[static_cast<size_t>(p)].bitsPerPixel));
  }
  setup.pageWorkers = threads.pageWorkers;
  // Batches of the most lines a plane maker takes at once, so that the
  // threads of a band meet half as often as at 32 lines (a single page's
  // time holds every meeting); the queues hold as many lines as before.
  setup.linesPerBatch = host::kMostBandLines;
  setup.batchesQueued = 4;
  setup.pageLines = render.PageHeight();
  setup.makePlanes = [&](const PageInfo& page, std::string* planeError) {
    return host::MakePlaneMaker(mode, page.format, page.width,
                                PlaneOptionsFor(options, monochrome, &page, &threads), planeError);
  };
  setup.stopRequested = [&stop] { return stop.Requested(); };

  const PipelineResult result = RunPrintPipeline(setup, job, &progress);
  bool incomplete = false;
  for (const SourceWarning& warning : result.warnings) {
    // A failed job printed nothing; its failure shows what Ghostscript found.
    if (warning.incomplete && result.exitCode != kExitPrinted) continue;
    progress.Interrupt();
    Complain("warning: " + warning.message);
    incomplete = incomplete || warning.incomplete;
  }
  if (result.exitCode != kExitPrinted) return fail(result.exitCode, result.message);
  if (stop.Requested()) return fail(kExitFailed, watch.Reason());
  if (result.pagesPrinted == 0 && result.pagesRead == 0) {
    return fail(kExitUnreadable, "the input holds no page to print");
  }
  if (result.pagesPrinted == 0) {
    return fail(kExitUsage, "no page to print: --pages selects none of the job's " +
                                std::to_string(result.pagesRead) + " pages");
  }
  if (!job.Finish()) return fail(kExitFailed, job.Error());
  const uint64_t bytes = output->BytesWritten();
  if (!output->Close()) return fail(kExitFailed, output->Error());
  watch.JobPrinted(output->Name());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  progress.Summary(result.pagesPrinted, bytes, output->Name(), seconds);

  if (!options.previewPrefix.empty()) {
    if (auto overwritten =
            FileAPreviewWouldOverwrite(options, options.output, result.pagesPrinted)) {
      Complain("the job was printed to " + output->Name() + ", but no preview was made: the " +
               "preview " + *overwritten + "; choose another --preview prefix");
      return kExitFailed;
    }
    const PreviewResult preview =
        WritePreviews(output->Copy(), mode, options.previewPrefix, result.pagesPrinted);
    if (stop.Requested()) {
      Complain(watch.Reason() + "; the job was printed to " + output->Name() +
               ", but its previews may not all be made");
      return kExitFailed;
    }
    if (!preview.error.empty()) {
      Complain("the job was printed to " + output->Name() +
               ", but no preview was made: " + preview.error);
      return kExitFailed;
    }
    for (const std::string& file : preview.files)
      progress.Note("preview: " + file);
  }
  return incomplete ? kExitIncomplete : kExitPrinted;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe is then a failed write with its reason.
  std::signal(SIGPIPE, SIG_IGN);
  std::string error;
  auto options = ParsePrintOptions(argc, argv, &error);
  if (!options) {
    Complain(error);
    std::fputs("Try 'corvane-print --help' for more information.\n", stderr);
    return kExitUsage;
  }
  if (options->help) {
    std::fputs(PrintUsageText(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitPrinted : kExitFailed;
  }
  if (options->listModes) {
    if (!WriteModeTable(options->family, stdout)) {
      Complain("cannot write the table of modes to standard output");
      return kExitFailed;
    }
    return kExitPrinted;
  }
  if (!options->toneCurvesPath.empty()) {
    auto curves = host::ReadToneCurves(options->toneCurvesPath, &error);
    if (!curves) {
      Complain(error + " (the form is described in corvane-print(1))");
      return kExitUnreadable;
    }
    options->toneCurves = std::move(*curves);
  }
  try {
    return Print(*options);
  } catch (const std::bad_alloc&) {
    // The output, written under no name until it is complete, goes with
    // the unwinding.
    Complain("out of memory; the job was not printed");
    return kExitFailed;
  }
}
