// SPDX-License-Identifier: Apache-2.0
// A user's tone curves: the text form read point by point, every malformed
// line refused with its number and what is wrong, files read whole, and the
// curve drawn through the points monotone and exact at the points.
#include "corvane/host/tone_curves.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/curve_table.h"

namespace corvane::host {
namespace {

TEST(ToneCurves, ReadsInksPointsCommentsAndBlankLines) {
  std::string error;
  const auto curves = ParseToneCurves(
      "# measured on glossy paper\r\n"
      "\n"
      "C 0:0 25:19.5 50:41 75:68 100:100   # cyan\n"
      "\tk 0:0 100:96.25\n"
      "M 0:5 100:100",
      &error);
  ASSERT_TRUE(curves) << error;
  ASSERT_EQ(curves->Of(Ink::C).size(), 5u);
  EXPECT_DOUBLE_EQ(curves->Of(Ink::C)[1].asked, 25);
  EXPECT_DOUBLE_EQ(curves->Of(Ink::C)[1].printed, 19.5);
  EXPECT_DOUBLE_EQ(curves->Of(Ink::k)[1].printed, 96.25);
  EXPECT_DOUBLE_EQ(curves->Of(Ink::M)[0].printed, 5);
  EXPECT_TRUE(curves->Of(Ink::Y).empty());
  EXPECT_TRUE(curves->Of(Ink::K).empty());
  EXPECT_FALSE(curves->Empty());
  EXPECT_TRUE(ParseToneCurves("# nothing\n\n", &error)->Empty());
}

TEST(ToneCurves, RefusesMalformedLinesByNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"G 0:0 100:100", "line 1: \"G\" is not an ink"},
      {"c 0:0 100:100", "\"c\" is not an ink"},
      {"C 0:0 100:100\nC 0:0 100:100", "line 2: ink C has a curve already"},
      {"C 0:0", "at least two points"},
      {"C", "at least two points"},
      {"C 5:0 100:100", "first point must be at 0 %"},
      {"C 0:0 90:100", "last point must be at 100 %"},
      {"C 0:0 50:40 50:45 100:100", "asked amounts must rise"},
      {"C 0:0 60:50 40:55 100:100", "asked amounts must rise"},
      {"C 0:0 50:60 100:55", "printed amounts must not fall"},
      {"C 0:0 50 100:100", "\"50\" is not a point"},
      {"C 0:0 50:-3 100:100", "\"50:-3\" is not a point"},
      {"C 0:0 50:101 100:100", "\"50:101\" is not a point"},
      {"C 0:0 50:4,5 100:100", "is not a point"},
      {"C 0:0 50:1e1 100:100", "is not a point"},
      {"C 0:0 1.2.3:4 100:100", "is not a point"},
      {"C 0:0 :4 100:100", "is not a point"},
      {"\n\nY 0:0 100:100\nK 0:0 x:1 100:100", "line 4:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ParseToneCurves(c.text, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// The file's own bytes in a message are shown, never sent as they are: a
// control sequence would act on the user's terminal, a NUL would cut the
// message short, a huge word would fill the screen.
TEST(ToneCurves, MessagesShowTheFilesBytesSafely) {
  struct Case {
    std::string text;
    std::string shown;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"C 0:0 50:\x1b[2J 100:100", "line 1: \"50:\\x1B[2J\" is not a point"},
      {"C 0:0 100:100\nK 0:0 5\0:1 100:100"s, "line 2: \"5\\x00:1\" is not a point"},
      {"\x9b"
       "31m 0:0 100:100",
       "\"\\x9B31m\" is not an ink"},
      {"C 0:0 " + std::string(5000, '7') + " 100:100", "\"" + std::string(32, '7') + "...\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseToneCurves(c.text, &error));
    EXPECT_NE(error.find(c.shown), std::string::npos) << error;
    EXPECT_LT(error.size(), 200u) << error;
    for (const char ch : error) {
      const auto byte = static_cast<unsigned char>(ch);
      EXPECT_TRUE(byte >= 0x20 && byte < 0x7f) << "byte " << int{byte} << " in " << error;
    }
  }
}

TEST(ToneCurves, ReadsAFileAndNamesItInErrors) {
  char dir[] = "/tmp/corvane-curves-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string good = std::string(dir) + "/good.txt";
  const std::string bad = std::string(dir) + "/bad.txt";
  const std::string large = std::string(dir) + "/large.txt";
  std::ofstream(good) << "Y 0:0 50:45 100:100\n";
  std::ofstream(bad) << "Y 0:0 50:45\n";
  std::ofstream(large) << std::string(70000, '#');
  std::string error;
  const auto curves = ReadToneCurves(good, &error);
  ASSERT_TRUE(curves) << error;
  EXPECT_EQ(curves->Of(Ink::Y).size(), 3u);
  EXPECT_FALSE(ReadToneCurves(bad, &error));
  EXPECT_NE(error.find("the tone curves " + bad + ", line 1: the last point"), std::string::npos)
      << error;
  EXPECT_FALSE(ReadToneCurves(large, &error));
  EXPECT_NE(error.find("larger than 64 KB"), std::string::npos) << error;
  EXPECT_FALSE(ReadToneCurves(std::string(dir) + "/missing.txt", &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  for (const std::string& path : {good, bad, large})
    unlink(path.c_str());
  rmdir(dir);
}

// The cubic passes through every point and never falls, also where the
// points turn sharply (a flat then a steep rise, unequal spacing).
TEST(ToneCurves, DrawnCurvePassesThroughThePointsAndNeverFalls) {
  const std::vector<std::vector<std::pair<double, double>>> cases = {
      {{0, 0}, {1, 1}},
      {{0, 0}, {0.1, 0.4}, {0.12, 0.4}, {0.9, 0.45}, {1, 1}},
      {{0, 0.2}, {0.5, 0.2}, {0.51, 0.9}, {1, 0.9}},
      {{0, 0}, {0.25, 0.195}, {0.5, 0.41}, {0.75, 0.68}, {1, 1}},
  };
  for (const auto& points : cases) {
    std::vector<double> x, y;
    for (const auto& [a, b] : points) {
      x.push_back(a);
      y.push_back(b);
    }
    const CurveTable table = ExpandPoints(x.data(), y.data(), x.size());
    for (size_t i = 0; i < x.size(); ++i)
      EXPECT_NEAR(table(static_cast<uint32_t>(x[i] * 65535)), y[i] * 65535, 20) << "point " << i;
    for (size_t i = 1; i < table.points.size(); ++i)
      ASSERT_GE(table.points[i], table.points[i - 1]) << "at " << i;
  }
}

}  // namespace
}  // namespace corvane::host
