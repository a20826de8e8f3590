// SPDX-License-Identifier: Apache-2.0
// The page-width check made before anything is written: a page wider than
// the mode takes is refused with a resolution and a paper that fit.
#include "page_fit.h"

#include <gtest/gtest.h>

namespace corvane::print {
namespace {

host::PrintMode ModeTaking(int maxRasterWidth) {
  host::PrintMode mode;
  mode.colourMode = 3;
  mode.sourcePlaneCount = 4;
  mode.outputPlaneCount = 4;
  mode.linesPerBlock = 16;
  mode.maxRasterWidth = maxRasterWidth;
  return mode;
}

RenderRequest Request(const char* paper, int resolution) {
  std::string error;
  RenderRequest request;
  request.paper = *PaperByName(paper, &error);
  request.resolution = resolution;
  return request;
}

TEST(PageFit, PagesWithinTheModesWidthFit) {
  EXPECT_FALSE(PageFitProblem(ModeTaking(7700), Request("a4", 600)));
  EXPECT_FALSE(PageFitProblem(ModeTaking(32767), Request("legal", 1200)));
  // Exactly as wide as the mode takes.
  EXPECT_FALSE(PageFitProblem(ModeTaking(9921), Request("a4", 1200)));
}

TEST(PageFit, TooWidePagesNameAResolutionAndAPaperThatFit) {
  struct Case {
    int maxRasterWidth;
    const char* paper;
    int resolution;
    std::vector<const char*> says;
  };
  const Case cases[] = {
      // A4 at 1200 dpi is 9921 pixels: too wide for 4-bit planes.
      {7700, "a4", 1200, {"9921 pixels", "7700", "--resolution 931", "(such as 720)", "162 mm"}},
      // One pixel wider than the mode takes.
      {9920, "a4", 1200, {"9921 pixels", "the 9920 pixels", "--resolution 1199"}},
      // No mode takes more than 32767 pixels, whatever its depth.
      {40000, "1000x100mm", 1200, {"32767", "--resolution 832", "(such as 720)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    const auto problem =
        PageFitProblem(ModeTaking(c.maxRasterWidth), Request(c.paper, c.resolution));
    ASSERT_TRUE(problem);
    for (const char* phrase : c.says)
      EXPECT_NE(problem->find(phrase), std::string::npos) << *problem;
    // The resolution named fits.
    const size_t at = problem->find("--resolution ") + 13;
    RenderRequest suggested = Request(c.paper, std::stoi(problem->substr(at)));
    EXPECT_FALSE(PageFitProblem(ModeTaking(c.maxRasterWidth), suggested));
  }
}

}  // namespace
}  // namespace corvane::print
