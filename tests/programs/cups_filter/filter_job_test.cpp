// SPDX-License-Identifier: Apache-2.0
// The filter as CUPS drives it: settings from the PPD, refusals of what no
// mode prints, and cancellation by SIGTERM in the middle of a page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "corvane/host/settings.h"
#include "corvane/stream_decoder.h"
#include "filter_support.h"

// Runs the filter as a process of its own on small rasters and judges it by exit code, by the
// messages on stderr and by what its output decodes to. The fixture's Run writes the raster and
// starts the filter with options and perhaps a PPD; tests that need a copy count or another output
// call RunFilter themselves. The SIGTERM test spawns the filter by hand, since it must hold the
// input pipe open and know the process to signal. That test is what needs environ, to pass the
// environment on with one entry added.
extern char** environ;

namespace corvane::cups {
namespace {

using testing::FilterRun;
using testing::MakeHeader;
using testing::MessagesOf;
using testing::ReadFile;
using testing::RunFilter;
using testing::ScratchDir;
using testing::WriteFile;
using testing::WriteRaster;

// GoogleTest builds a new fixture for each test, so tests don't share a scratch directory.
class FilterJob : public ::testing::Test {
 protected:
  // Overwrites job.ras on each call, so a test may call it repeatedly. Without a ppd the family
  // has to come from corvane-family in the options.
  FilterRun Run(const std::vector<cups_page_header2_t>& pages, const std::string& options,
                const std::string& ppd = {}) {
    const auto path = dir_ / "job.ras";
    WriteFile(path, WriteRaster(pages));
    return RunFilter(dir_, path, options, ppd);
  }
  ScratchDir dir_;
};

TEST_F(FilterJob, ThePpdNamesTheFamilyAndItsDefaults) {
  const std::string ppd = CORVANE_TEST_PPD_DIR "/corvane_b.ppd";
  // No options are given, so the family and settings in the messages can only come from the PPD or
  // from defaults.
  const FilterRun run = Run({MakeHeader(120, 40, CUPS_CSPACE_SRGB)}, "", ppd);
  ASSERT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_NE(run.messages.find("family b"), std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find("quality normal, color, inks all, media 0"), std::string::npos)
      << run.messages;
  EXPECT_EQ(MessagesOf(run.messages, "PAGE"), "PAGE: 1 1\n");
  // The PPD's family wins over an option naming another.
  const FilterRun other = Run({MakeHeader(120, 40, CUPS_CSPACE_SRGB)}, "corvane-family=a", ppd);
  EXPECT_EQ(other.exitCode, 0);
  EXPECT_NE(other.messages.find("family b"), std::string::npos) << other.messages;
}

// Each row checks the settings the filter reports and whether it warns. A ColorModel keyword beats
// the print-color-mode next to it: Gray with color prints monochrome, RGB with monochrome prints
// colour. Grey pages print monochrome whatever was asked, without a warning. Where the medium has
// no mode for the wanted quality or inks, the job still prints, with the nearest setting named in
// a WARNING.
TEST_F(FilterJob, TheUsersChoiceWinsAndWhatNoModePrintsFallsBackWithAWarning) {
  // A copy of family A's PPD whose queue default is grey, as lpadmin -o
  // ColorModel=Gray leaves it.
  const std::string grey = (dir_ / "grey.ppd").string();
  {
    std::string text;
    for (const uint8_t byte : ReadFile(CORVANE_TEST_PPD_DIR "/corvane_a.ppd"))
      text += static_cast<char>(byte);
    const size_t at = text.find("*DefaultColorModel: RGB");
    // With no match, replace would throw on the npos position, so a PPD with another default has
    // to stop the test here.
    ASSERT_NE(at, std::string::npos);
    // 23 is the length of "*DefaultColorModel: RGB". The new text is one character longer, and
    // replace moves the rest along.
    text.replace(at, 23, "*DefaultColorModel: Gray");
    WriteFile(grey, std::vector<uint8_t>(text.begin(), text.end()));
  }
  const std::string colour = CORVANE_TEST_PPD_DIR "/corvane_a.ppd";
  const struct {
    const char* what;
    cups_cspace_t space;
    // Refers to one of the two path strings above, which outlive the table.
    const std::string& ppd;
    const char* options;  // as cupsd passes them, its own additions included
    const char* printed;  // the settings of the page's DEBUG line
    const char* warning;  // a piece of the WARNING, or "" for none
  } cases[] = {
      {"a grey page with the queue's colour added", CUPS_CSPACE_SW, colour,
       "finishings=3 print-color-mode=color", "quality normal, monochrome, inks all", ""},
      {"a keyword before cupsd's print-color-mode", CUPS_CSPACE_SRGB, colour,
       "ColorModel=Gray finishings=3 print-color-mode=color", "normal, monochrome", ""},
      {"photo, with the print-quality=4 cupsd makes of it", CUPS_CSPACE_SRGB, colour,
       "cupsPrintQuality=Photo MediaType=photographic-high-gloss print-color-mode=color "
       "print-quality=4",
       "quality photo, color, inks all, media 51", ""},
      {"black ink alone on a colour queue prints monochrome", CUPS_CSPACE_SRGB, colour,
       "corvaneInks=Black print-color-mode=color",
       "quality normal, monochrome, inks black, media 0",
       "media 0 has no mode for color mode color, inks black; printing with color mode "
       "monochrome instead"},
      {"photo on plain paper prints at high", CUPS_CSPACE_SRGB, colour,
       "cupsPrintQuality=Photo media-type=stationery print-color-mode=color print-quality=4",
       "quality high, color, inks all, media 0",
       "media 0 has no mode for quality photo; printing with quality high instead"},
      {"draft on an envelope prints at high", CUPS_CSPACE_SRGB, colour,
       "print-quality=3 MediaType=envelope", "quality high, color, inks all, media 18",
       "quality draft; printing with quality high"},
      {"the grey queue default on a colour page", CUPS_CSPACE_SRGB, grey,
       "print-color-mode=monochrome ColorModel=Gray", "normal, monochrome", ""},
      {"colour chosen on a grey queue, cupsd adding monochrome", CUPS_CSPACE_SRGB, grey,
       "ColorModel=RGB print-color-mode=monochrome", "normal, color, inks all", ""},
      {"colour chosen for a grey page", CUPS_CSPACE_SW, colour, "ColorModel=RGB",
       "normal, monochrome", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FilterRun run = Run({MakeHeader(120, 40, c.space)}, c.options, c.ppd);
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_NE(MessagesOf(run.messages, "DEBUG").find(c.printed), std::string::npos) << run.messages;
    const std::string warning = MessagesOf(run.messages, "WARNING");
    // An empty string is found in any text, so a row without a warning needs its own comparison;
    // otherwise an unexpected warning would pass.
    if (*c.warning == '\0') {
      EXPECT_EQ(warning, "");
    } else {
      EXPECT_NE(warning.find(c.warning), std::string::npos) << run.messages;
    }
    EXPECT_EQ(MessagesOf(run.messages, "PAGE"), "PAGE: 1 1\n");
    // A fallback must still give a stream that decodes, not only the right messages.
    EXPECT_TRUE(decode::DecodeStream(run.output).ok);
  }
}

TEST_F(FilterJob, ASettingNoModeHasIsRefused) {
  // A value outside the known set is still refused.
  const FilterRun run = Run({MakeHeader(120, 40, CUPS_CSPACE_SRGB)},
                            "corvane-family=a cupsPrintQuality=Best media-type=stationery");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(MessagesOf(run.messages, "ERROR").find("Best"), std::string::npos) << run.messages;
  EXPECT_EQ(MessagesOf(run.messages, "PAGE"), "");
  // The refusal has to come before the first byte is written, so that the printer gets no part of
  // a job.
  EXPECT_TRUE(run.output.empty());
}

TEST_F(FilterJob, AnUnknownMediaTypePrintsOnPlainPaperWithANote) {
  const FilterRun run =
      Run({MakeHeader(50, 20, CUPS_CSPACE_SW)}, "corvane-family=a media-type=vellum");
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  // An unknown medium doesn't fail the job, unlike the unknown quality above. The value is named
  // in an INFO message, and the settings fall back to media 0.
  EXPECT_NE(MessagesOf(run.messages, "INFO").find("vellum"), std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find("media 0"), std::string::npos);
}

TEST_F(FilterJob, APageWiderThanTheModeTakesIsRefusedWithWhatFits) {
  // The widest raster of the family's defaults, plus one pixel, at a
  // resolution high enough that a lower one fits.
  host::NamedSettings named;
  // One pixel is only there to get the settings resolved; the mode that comes back then tells its
  // own limit.
  named.rasterWidth = 1;
  std::string error;
  const auto resolved = host::ResolveSettings(host::Family::A, named, &error);
  ASSERT_TRUE(resolved) << error;
  const int width = resolved->mode.maxRasterWidth + 1;
  if (width > 32767) GTEST_SKIP() << "every raster width fits this mode";
  // At 2400 dpi the page is narrow on paper for its pixel count, which leaves room for the message
  // to propose a lower resolution. A page of 9601 pixels, for example, is about 4 inches wide and
  // needs only some 2400 pixels at 600 dpi.
  const FilterRun run =
      Run({MakeHeader(unsigned(width), 2, CUPS_CSPACE_SW, CUPS_ORDER_CHUNKED, 2400)},
          "corvane-family=a");
  EXPECT_EQ(run.exitCode, 1);
  const std::string errors = MessagesOf(run.messages, "ERROR");
  EXPECT_NE(errors.find("wider than this print mode takes"), std::string::npos) << run.messages;
  EXPECT_NE(errors.find("dpi or lower"), std::string::npos) << run.messages;
}

TEST_F(FilterJob, APrinterThatTakesNothingFailsTheJob) {
  const auto path = dir_ / "job.ras";
  WriteFile(path, WriteRaster({MakeHeader(200, 64, CUPS_CSPACE_SRGB)}));
  // On Linux every write to /dev/full fails as if the disk were full. The page must then not be
  // reported as printed, which the empty PAGE check below covers.
  const FilterRun run = RunFilter(dir_, path, "corvane-family=a", {}, "/dev/full");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(MessagesOf(run.messages, "ERROR"), "") << run.messages;
  EXPECT_EQ(MessagesOf(run.messages, "PAGE"), "");
}

TEST_F(FilterJob, AFileJobPrintsItsCopiesInOneStream) {
  const auto path = dir_ / "job.ras";
  const auto header = MakeHeader(96, 40, CUPS_CSPACE_SRGB);
  WriteFile(path, WriteRaster({header, header}));
  const FilterRun run = RunFilter(dir_, path, "corvane-family=b", {}, {}, "2");
  ASSERT_EQ(run.exitCode, 0) << run.messages;
  // Two pages in two copies come out as 1, 2, 1, 2, with page numbers running on to 4 and a count
  // of 1 on each line. Page i of the second copy is therefore at i + 2 in the decoded stream.
  EXPECT_EQ(MessagesOf(run.messages, "PAGE"), "PAGE: 1 1\nPAGE: 2 1\nPAGE: 3 1\nPAGE: 4 1\n");
  const decode::DecodeResult decoded = decode::DecodeStream(run.output);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  ASSERT_EQ(decoded.pages.size(), 4u);
  // The second copy is the first once more, page for page.
  for (size_t page = 0; page < 2; ++page) {
    const decode::Page& first = decoded.pages[page];
    const decode::Page& again = decoded.pages[page + 2];
    // Asserted first because the loop indexes both lists by the planes of the first copy.
    ASSERT_EQ(first.planes.size(), again.planes.size());
    for (size_t p = 0; p < first.planes.size(); ++p) {
      EXPECT_EQ(first.planes[p].ink, again.planes[p].ink);
      EXPECT_EQ(first.planes[p].bytes, again.planes[p].bytes);
    }
  }
  // A copies argument that is not a count prints once.
  for (const char* copies : {"0", "x", "2x", "100000"}) {
    // "2x" shows that digits with something after them don't count as 2, and "100000" that a
    // number too large falls back to one copy rather than to some largest count.
    const FilterRun once = RunFilter(dir_, path, "corvane-family=b", {}, {}, copies);
    EXPECT_EQ(once.exitCode, 0) << copies;
    EXPECT_EQ(MessagesOf(once.messages, "PAGE"), "PAGE: 1 1\nPAGE: 2 1\n") << copies;
  }
}

TEST_F(FilterJob, WithoutAFamilyTheFilterSaysHowToNameOne) {
  // Neither a PPD nor an option names the family here, and the error has to mention the option
  // that would.
  const FilterRun run = Run({MakeHeader(50, 20, CUPS_CSPACE_SW)}, "");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(MessagesOf(run.messages, "ERROR").find("corvane-family"), std::string::npos);
}

// Feeds the filter a page and a part of the next through a pipe, waits until it reports page 2,
// then sends SIGTERM. The filter must close the open page, exit by itself with 1 and leave a
// stream that decodes.
TEST_F(FilterJob, SigtermEndsThePageInProgressAndStops) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const auto out = dir_ / "cancel.out";
  const auto err = dir_ / "cancel.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  // The child must not keep the writing end, or its own copy would hold its standard input open
  // and it could never see the end of the input.
  posix_spawn_file_actions_addclose(&actions, input[1]);
  // Output and messages go to files, so the filter can't block on a full pipe, and the test can
  // read the messages while it still runs.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry)
    env.emplace_back(*entry);
  env.push_back("CORVANE_LIBRARY_DIR=" CORVANE_TEST_LIBRARY_DIR);
  // The pointers lead into the strings of env, so they are gathered only once env is complete: a
  // later push_back could move the strings. The list ends with a null pointer, as posix_spawn
  // requires.
  std::vector<char*> envp;
  for (std::string& entry : env)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  // The arguments CUPS gives a filter: job, user, title, copies and options. No file name follows,
  // so the filter reads standard input.
  const char* argv[] = {CORVANE_TEST_FILTER, "7",    "tester", "cancel", "1",
                        "corvane-family=b",  nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), envp.data()),
            0);
  posix_spawn_file_actions_destroy(&actions);
  // Leaves the filter as the pipe's only reader; the test keeps just the end it writes to.
  close(input[0]);

  // One whole page, then the start of a second one; the pipe stays open, so
  // the filter waits inside page 2 for more lines.
  const cups_page_header2_t header = MakeHeader(80, 64, CUPS_CSPACE_SRGB);
  const std::vector<uint8_t> raster = WriteRaster({header, header});
  // Counts the 4 bytes of the sync word, both headers, and 80 pixels of 3 bytes for 64 lines of
  // page 1 and 20 of page 2. That is 240 * 84 = 20160 bytes of pixels, leaving 44 lines of page 2
  // unsent. The sum holds only for an uncompressed raster.
  const size_t keep = 4 + 2 * sizeof(cups_page_header2_t) + 80 * 3 * (64 + 20);
  ASSERT_EQ(write(input[1], raster.data(), keep), ssize_t(keep));
  bool waiting = false;
  // Polls the message file for up to 400 * 25 ms, or 10 seconds, since the time the filter needs
  // to start varies.
  for (int i = 0; i < 400 && !waiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const auto messages = ReadFile(err);
    waiting =
        std::string(messages.begin(), messages.end()).find("Printing page 2") != std::string::npos;
  }
  ASSERT_TRUE(waiting);
  // The message comes at the start of page 2, so this gives the filter time to take in the 20
  // lines sent and wait for more.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Closed only after the filter has exited. Closing it sooner would end the input, and a short
  // raster rather than the signal could be what stopped the page.
  close(input[1]);
  const auto bytes = ReadFile(err);
  const std::string messages(bytes.begin(), bytes.end());
  // The filter has to catch the signal and exit; being killed by it would leave the page open in
  // the stream.
  ASSERT_TRUE(WIFEXITED(status)) << messages;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // Page 2 is in the stream but gets no PAGE line, because it was not printed whole.
  EXPECT_EQ(MessagesOf(messages, "PAGE"), "PAGE: 1 1\n");
  EXPECT_NE(MessagesOf(messages, "INFO").find("cancelled"), std::string::npos) << messages;
  // Both pages reach the printer well formed: the second one ended early.
  const decode::DecodeResult decoded = decode::DecodeStream(ReadFile(out));
  EXPECT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.pages.size(), 2u);
}

}  // namespace
}  // namespace corvane::cups
