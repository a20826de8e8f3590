// SPDX-License-Identifier: Apache-2.0
// Ghostscript's command line: safe mode, a generic raster device into the
// pipe, and the document as an operand whatever its name.
#include "printer_app/ghostscript_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace corvane::printer_app {
namespace {

// Looks for one whole argument, so -r300x300 does not match a longer option that contains it. The
// tests fill a RenderRequest, let GhostscriptArguments turn it into an argument list and inspect
// that list. Ghostscript itself is not run.
bool Has(const std::vector<std::string>& args, const std::string& arg) {
  return std::find(args.begin(), args.end(), arg) != args.end();
}

TEST(GhostscriptArguments, RunsSafelyIntoThePipe) {
  RenderRequest request;
  request.file = "/spool/p00001j000000002-report.pdf";
  request.widthPoints = 595.28;
  request.heightPoints = 841.89;
  request.xDpi = request.yDpi = 300;
  const std::vector<std::string> args = GhostscriptArguments(request);
  for (const char* arg :
       {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pwgraster", "-sOutputFile=%stdout",
        "-sstdout=%stderr", "-r300x300", "-dcupsColorSpace=19", "-dcupsBitsPerColor=8",
        "-dDEVICEWIDTHPOINTS=595.28", "-dDEVICEHEIGHTPOINTS=841.89"}) {
    EXPECT_TRUE(Has(args, arg)) << arg;
  }
  EXPECT_FALSE(Has(args, "-dNOSAFER"));
  EXPECT_EQ(args[0], "gs");
  // Keeps the index in the next line from wrapping round, as size() is unsigned.
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(args[args.size() - 2], "-f");
  EXPECT_EQ(args.back(), request.file);
}

TEST(GhostscriptArguments, ADocumentNamedLikeAnOptionStaysAnOperand) {
  RenderRequest request;
  // Spelled like an option that would send the output to another file. After -f Ghostscript takes
  // the next argument as a file even if it begins with a dash.
  request.file = "-sOutputFile=/etc/passwd";
  request.xDpi = request.yDpi = 600;
  const std::vector<std::string> args = GhostscriptArguments(request);
  EXPECT_EQ(args[args.size() - 2], "-f");
  // Exactly once, so the name does not also stand among the options, where it would take effect.
  EXPECT_EQ(std::count(args.begin(), args.end(), request.file), 1);
  EXPECT_EQ(args.back(), request.file);
}

TEST(GhostscriptArguments, GreyAndPageRange) {
  RenderRequest request;
  request.file = "/spool/doc.ps";
  request.xDpi = request.yDpi = 600;
  request.grey = true;
  request.firstPage = 2;
  request.lastPage = 3;
  const std::vector<std::string> args = GhostscriptArguments(request);
  // Grey asks for colour space 18, where the first test, which leaves grey unset, expects 19.
  EXPECT_TRUE(Has(args, "-dcupsColorSpace=18"));
  EXPECT_TRUE(Has(args, "-dFirstPage=2"));
  EXPECT_TRUE(Has(args, "-dLastPage=3"));
  // Page 0 means no limit, so the option must be absent and not read -dFirstPage=0. The search
  // below goes by prefix to catch it with any number.
  request.firstPage = request.lastPage = 0;
  const std::vector<std::string> all = GhostscriptArguments(request);
  EXPECT_FALSE(std::any_of(all.begin(), all.end(),
                           [](const std::string& a) { return a.rfind("-dFirstPage", 0) == 0; }));
}

}  // namespace
}  // namespace corvane::printer_app
