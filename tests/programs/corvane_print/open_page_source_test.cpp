// SPDX-License-Identifier: Apache-2.0
// Opening inputs: the kind comes from the content, not the name, and an
// input that cannot be read is refused with exit code 3 and a message
// naming the input and what is wrong with it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "print_test_support.h"

namespace corvane::print {
namespace {

using testing::ReadAllPages;
using testing::RequestOfPixels;
using testing::TemporaryDirectory;

// The short PPM has a complete header, so it opens; 4 x 4 RGB needs 48 bytes and only 3 follow,
// which shows when the page is read.
TEST(OpenPageSource, RefusesInputsItCannotRead) {
  TemporaryDirectory directory;
  const std::string empty = directory.File("empty.pdf");
  testing::WriteText(empty, "");
  const std::string random = directory.File("random.png");
  testing::WriteBytes(random, {0x13, 0x37, 0xc0, 0xde, 0x00, 0x01, 0x02, 0x03, 0x04});
  const std::string gif = directory.File("picture.gif");
  testing::WriteText(gif, "GIF89a\x01\x00\x01\x00");
  const std::string truncatedPnm = directory.File("short.ppm");
  testing::WriteText(truncatedPnm, "P6\n4 4\n255\nabc");

  const struct {
    std::string path;
    const char* says;
    bool atOpen;  // refused when opened, not at its first page
  } cases[] = {
      {directory.File("missing.ps"), "No such file or directory", true},
      {directory.path().string(), "is a directory", true},
      {empty, "it is empty", true},
      {random, "it starts with 13 37 c0 de", true},
      {gif, "a GIF image", true},
      {truncatedPnm, "ends before its last line", false},
  };
  for (const auto& test : cases) {
    SourceFailure failure;
    auto source = OpenPageSource(test.path, RequestOfPixels(10, 10), &failure);
    if (!test.atOpen) {
      ASSERT_TRUE(source) << failure.message;
      PageInfo page;
      EXPECT_FALSE(source->NextPage(&page, &failure));
    } else {
      EXPECT_FALSE(source) << test.path;
    }
    EXPECT_EQ(failure.exitCode, kExitUnreadable) << test.path;
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the path as given.
    EXPECT_EQ(failure.message.rfind(test.path, 0), 0u) << failure.message;
    EXPECT_NE(failure.message.find(test.says), std::string::npos) << failure.message;
  }
}

// A single pixel fitted to a 4 x 4 page covers all of it, so (2, 2) holds the one sample of the
// file.
TEST(OpenPageSource, TellsTheKindByContentNotByName) {
  TemporaryDirectory directory;
  const std::string misnamed = directory.File("photo.jpg");
  testing::WriteText(misnamed, "P5\n1 1\n255\n\x80");
  SourceFailure failure;
  auto source = OpenPageSource(misnamed, RequestOfPixels(4, 4), &failure);
  ASSERT_TRUE(source) << failure.message;
  const auto pages = ReadAllPages(*source, &failure);
  ASSERT_EQ(pages.size(), 1u) << failure.message;
  EXPECT_EQ(pages[0].info.format, PixelFormat::Gray8);
  EXPECT_EQ(*pages[0].Pixel(2, 2), 0x80);
}

// Standard input is already restored when the pages are read, so both images must come from the
// copy. The first fits the 2 x 1 page exactly, which makes pixel (1, 0) its second byte, 0x20.
TEST(OpenPageSource, ReadsStandardInputThroughATemporaryCopy) {
  TemporaryDirectory directory;
  const std::string input = directory.File("input.pgm");
  testing::WriteText(input, "P5\n2 1\n255\n\x10\x20P5\n1 1\n255\nx");
  // Standard input becomes the file for the length of the test.
  const int saved = dup(STDIN_FILENO);
  const int file = open(input.c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  // After dup2 standard input has its own reference to the open file, so the first descriptor can
  // be closed at once.
  dup2(file, STDIN_FILENO);
  close(file);
  // Sends the copy to the test's own directory, where named() looks for it.
  setenv("TMPDIR", directory.path().c_str(), 1);
  SourceFailure failure;
  auto source = OpenPageSource("-", RequestOfPixels(2, 1), &failure);
  // Restored before the source is asserted, because a failing ASSERT returns at once and would
  // leave later tests in this process reading the file.
  dup2(saved, STDIN_FILENO);
  close(saved);
  unsetenv("TMPDIR");
  ASSERT_TRUE(source) << failure.message;
  // The copy has no name, so that nothing else reads it and a killed
  // program leaves nothing behind.
  const auto named = [&] {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
      count += entry.path().filename().string().starts_with("corvane-print-input-");
    }
    return count;
  };
  // Checked while the source is still open, when a temporary file with a name would be visible;
  // the check after reset() catches one left behind.
  EXPECT_EQ(named(), 0u);
  const auto pages = ReadAllPages(*source, &failure);
  EXPECT_EQ(pages.size(), 2u) << failure.message;
  EXPECT_EQ(*pages[0].Pixel(1, 0), 0x20);
  source.reset();
  EXPECT_EQ(named(), 0u);
}

// 9 x 9 RGB needs 243 bytes and gets 3, so NextPage fails. Its message has to begin with "standard
// input: " and not with the dash that was passed in.
TEST(OpenPageSource, NamesStandardInputInItsFailures) {
  TemporaryDirectory directory;
  const std::string input = directory.File("input.ppm");
  testing::WriteText(input, "P6\n9 9\n255\nabc");
  const int saved = dup(STDIN_FILENO);
  const int file = open(input.c_str(), O_RDONLY);
  dup2(file, STDIN_FILENO);
  close(file);
  SourceFailure failure;
  auto source = OpenPageSource("-", RequestOfPixels(9, 9), &failure);
  dup2(saved, STDIN_FILENO);
  close(saved);
  ASSERT_TRUE(source) << failure.message;
  PageInfo page;
  EXPECT_FALSE(source->NextPage(&page, &failure));
  EXPECT_EQ(failure.message.rfind("standard input: ", 0), 0u) << failure.message;
}

// With a resolution of 0 even A4 paper comes to no pixels. The request is at fault and not the
// file, hence the usage exit code, and the refusal comes at opening, before any page is asked for.
TEST(OpenPageSource, RefusesAPaperWithoutPixels) {
  RenderRequest request;
  request.resolution = 0;
  request.paper = *PaperByName("a4", nullptr);
  SourceFailure failure;
  EXPECT_FALSE(
      OpenPageSource(std::string(CORVANE_EXAMPLES_DIR) + "/corvane-sample.ps", request, &failure));
  EXPECT_EQ(failure.exitCode, kExitUsage);
}

}  // namespace
}  // namespace corvane::print
