// SPDX-License-Identifier: Apache-2.0
// Inputs are told apart by their first bytes, and an input we do not read is
// described by what it starts with.
#include <gtest/gtest.h>

#include <string>

#include "input_kind.h"
#include "page_source.h"

namespace corvane::print {
namespace {

struct DetectionCase {
  std::string bytes;
  InputKind kind;
};

// Runs the one test below over the table of signatures, so a new kind or near miss needs no more
// than a new entry there.
class DetectInputKindTest : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(DetectInputKindTest, RecognisesTheKindByContent) {
  const std::string& bytes = GetParam().bytes;
  // The length is passed separately because the signatures may contain zero bytes. PrintToString
  // escapes unprintable bytes, which keeps a failure message readable.
  EXPECT_EQ(DetectInputKind(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
            GetParam().kind)
      << "for " << ::testing::PrintToString(bytes);
}

// A string built from a bare literal ends at its first zero byte, so entries whose zero bytes
// matter, such as the TIFF ones, give their length. The JPEG entry is therefore just FF D8 FF E0.
// EPS differs from PostScript by the EPSF word on the first line, even after two spaces. The near
// misses show that a signature must be complete: %PDF lacks its dash, and P6x has no white space
// after the digit.
INSTANTIATE_TEST_SUITE_P(
    Signatures, DetectInputKindTest,
    ::testing::Values(
        DetectionCase{"%PDF-1.7\n%\xE2\xE3", InputKind::Pdf},
        DetectionCase{"%!PS-Adobe-3.0\n%%Pages: 2", InputKind::PostScript},
        DetectionCase{"%!\n/Times findfont", InputKind::PostScript},
        DetectionCase{"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10", InputKind::Eps},
        DetectionCase{"%!PS-Adobe-2.0  EPSF-1.2\n", InputKind::Eps},
        DetectionCase{std::string("\xC5\xD0\xD3\xC6\x1e\0\0\0", 8), InputKind::Eps},
        DetectionCase{std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), InputKind::Png},
        DetectionCase{"\xFF\xD8\xFF\xE0\x00\x10JFIF", InputKind::Jpeg},
        DetectionCase{std::string("II*\0\x08\0\0\0", 8), InputKind::Tiff},
        DetectionCase{std::string("MM\0*\0\0\0\x08", 8), InputKind::Tiff},
        DetectionCase{std::string("II+\0\x08\0\0\0", 8), InputKind::Tiff},
        DetectionCase{"P1\n2 2\n0 1 1 0\n", InputKind::Pnm},
        DetectionCase{"P4 8 1\n\xAA", InputKind::Pnm},
        DetectionCase{"P5\n1 1\n255\n\x80", InputKind::Pnm},
        DetectionCase{"P6\n# comment\n1 1 255\nabc", InputKind::Pnm},
        DetectionCase{"P7\nWIDTH 1\n", InputKind::Pnm},
        // Near misses are not taken for what they resemble.
        DetectionCase{"", InputKind::Unknown}, DetectionCase{"%PDF", InputKind::Unknown},
        DetectionCase{"%", InputKind::Unknown}, DetectionCase{"P8\n", InputKind::Unknown},
        DetectionCase{"P6x", InputKind::Unknown}, DetectionCase{"P", InputKind::Unknown},
        DetectionCase{"\x89PNG\r\n", InputKind::Unknown},
        DetectionCase{"\xFF\xD8", InputKind::Unknown}, DetectionCase{"II*", InputKind::Unknown},
        DetectionCase{"GIF89a\x01\x00", InputKind::Unknown},
        DetectionCase{"hello, printer\n", InputKind::Unknown},
        DetectionCase{std::string("\0\0\0\0", 4), InputKind::Unknown}));

TEST(DetectInputKind, NullBytesAreUnknown) {
  // A null pointer must be answered without reading through it, even when the size claims ten
  // bytes.
  EXPECT_EQ(DetectInputKind(nullptr, 0), InputKind::Unknown);
  EXPECT_EQ(DetectInputKind(nullptr, 10), InputKind::Unknown);
}

// The names are compared exactly, so rewording one in the code means changing it here too.
TEST(InputKindName, NamesEveryKind) {
  EXPECT_EQ(InputKindName(InputKind::Pdf), "PDF");
  EXPECT_EQ(InputKindName(InputKind::PostScript), "PostScript");
  EXPECT_EQ(InputKindName(InputKind::Eps), "EPS");
  EXPECT_EQ(InputKindName(InputKind::Png), "PNG");
  EXPECT_EQ(InputKindName(InputKind::Jpeg), "JPEG");
  EXPECT_EQ(InputKindName(InputKind::Tiff), "TIFF");
  EXPECT_EQ(InputKindName(InputKind::Pnm), "PNM/PAM");
  EXPECT_EQ(InputKindName(InputKind::Unknown), "unknown");
}

TEST(DescribeUnreadInput, SaysWhatWasSeen) {
  const auto describe = [](const std::string& bytes) {
    return DescribeUnreadInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  // Empty input has no first bytes to quote and gets a sentence of its own.
  EXPECT_EQ(describe(""), "it is empty");
  EXPECT_EQ(describe("GIF89a"),
            "it looks like a GIF image; it starts with 47 49 46 38 39 61 (\"GIF89a\")");
  // Checks the phrase alone, which leaves the rest of the wording free to change.
  EXPECT_NE(describe("hello\n").find("plain text"), std::string::npos);
  // Nine bytes go in and eight are quoted, so the final 44 is missing from the expected text. The
  // five unprintable bytes 01 02 fe ff 00 appear as dots, followed by ABC.
  const std::string random = describe(std::string("\x01\x02\xfe\xff\x00\x41\x42\x43\x44", 9));
  EXPECT_EQ(random, "it starts with 01 02 fe ff 00 41 42 43 (\".....ABC\")");
}

}  // namespace
}  // namespace corvane::print
