// SPDX-License-Identifier: Apache-2.0
// Paper sizes by name and the pages they make at a resolution.
#include <gtest/gtest.h>

#include <string>

#include "page_source.h"

namespace corvane::print {
namespace {

// Checks which paper names and custom sizes PaperByName takes, and how many pixels a RenderRequest
// gives such a paper at a resolution. Each half runs one parameterised test over a table of cases,
// and a single test between them pins the wording of a refusal. The second half turns its names
// into papers with PaperByName too, so it depends on what the first half checks.
struct PaperCase {
  std::string name;
  bool valid;
  double widthMm;
  double heightMm;
};

class PaperByNameTest : public ::testing::TestWithParam<PaperCase> {};

TEST_P(PaperByNameTest, ReadsNamesAndCustomSizes) {
  const PaperCase& expected = GetParam();
  std::string error;
  const auto paper = PaperByName(expected.name, &error);
  // Stops the case on a mismatch, so the lines below see a paper exactly when the case is valid.
  ASSERT_EQ(paper.has_value(), expected.valid) << expected.name << ": " << error;
  if (!paper) {
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_DOUBLE_EQ(paper->widthMm, expected.widthMm);
  EXPECT_DOUBLE_EQ(paper->heightMm, expected.heightMm);
}

// Both ends of the range for a side are tested: 10 and 1000 mm are taken, 9 and 1001 mm refused.
// Case does not matter in a name, but a custom size needs plain decimals and the mm suffix, so
// 1e2x150mm is refused.
INSTANTIATE_TEST_SUITE_P(
    Names, PaperByNameTest,
    ::testing::Values(PaperCase{"a4", true, 210, 297}, PaperCase{"A4", true, 210, 297},
                      PaperCase{"letter", true, 215.9, 279.4},
                      PaperCase{"Legal", true, 215.9, 355.6},
                      PaperCase{"100x150mm", true, 100, 150},
                      PaperCase{"215.9x279.4mm", true, 215.9, 279.4},
                      PaperCase{"10x1000mm", true, 10, 1000}, PaperCase{"9x100mm", false, 0, 0},
                      PaperCase{"100x1001mm", false, 0, 0}, PaperCase{"0x0mm", false, 0, 0},
                      PaperCase{"100x150", false, 0, 0}, PaperCase{"100mm", false, 0, 0},
                      PaperCase{"x150mm", false, 0, 0}, PaperCase{"-100x150mm", false, 0, 0},
                      PaperCase{"1e2x150mm", false, 0, 0}, PaperCase{"100x150x2mm", false, 0, 0},
                      PaperCase{"a3", false, 0, 0}, PaperCase{"", false, 0, 0}));

TEST(PaperByName, AnUnknownNameListsTheKnownOnes) {
  std::string error;
  EXPECT_FALSE(PaperByName("tabloid", &error));
  EXPECT_NE(error.find("a4, letter, legal or WIDTHxHEIGHTmm"), std::string::npos) << error;
}

struct PageSizeCase {
  std::string paper;
  int resolution;
  int width;
  int height;
};

class PageSizeTest : public ::testing::TestWithParam<PageSizeCase> {};

TEST_P(PageSizeTest, IsThePaperAtTheResolutionRoundedDown) {
  RenderRequest request;
  // The result is dereferenced unchecked, so each PageSizeCase must name a valid paper.
  request.paper = *PaperByName(GetParam().paper, nullptr);
  request.resolution = GetParam().resolution;
  EXPECT_EQ(request.PageWidth(), GetParam().width);
  EXPECT_EQ(request.PageHeight(), GetParam().height);
}

// A4 at 600 dpi is 210 / 25.4 * 600 = 4960.6, cut to 4960. Letter is exactly 8.5 inches wide, so
// it must give the full 5100. A zero or negative resolution gives an empty page.
INSTANTIATE_TEST_SUITE_P(Pages, PageSizeTest,
                         ::testing::Values(PageSizeCase{"a4", 600, 4960, 7015},
                                           PageSizeCase{"a4", 300, 2480, 3507},
                                           PageSizeCase{"letter", 600, 5100, 6600},
                                           PageSizeCase{"letter", 1200, 10200, 13200},
                                           PageSizeCase{"legal", 360, 3060, 5040},
                                           PageSizeCase{"100x150mm", 254, 1000, 1500},
                                           PageSizeCase{"a4", 0, 0, 0},
                                           PageSizeCase{"a4", -600, 0, 0}));

}  // namespace
}  // namespace corvane::print
