// SPDX-License-Identifier: Apache-2.0
// The resource paths of CUPS's clients, and the names of a file device's
// outputs.
#include <gtest/gtest.h>

#include <string>

#include "printer_app/cups_paths.h"
#include "printer_app/device_schemes.h"

namespace corvane::printer_app {
namespace {

// Checks two functions that turn outside text into something the program acts on. ParseCupsPath
// reads a resource path into a printer name or a job number, or yields nothing. OutputFileName
// goes the other way and builds a single file name from a job's number, name, extension and
// attempt.
TEST(CupsPaths, NamePrintersAndJobs) {
  struct Case {
    const char* resource;
    bool cups;
    CupsPath::Kind kind;
    const char* printer;
    int job;
  };
  // What follows a printer's name is dropped, so /printers/office/5 is the printer with job 0. A
  // job number must be positive, fit an int and end the path, which rules out 0, -3, 12x and the
  // twenty nines.
  const Case cases[] = {
      {"/printers/office", true, CupsPath::Kind::Printer, "office", 0},
      {"/printers/office/", true, CupsPath::Kind::Printer, "office", 0},
      {"/printers/office/5", true, CupsPath::Kind::Printer, "office", 0},
      {"/printers/two words", true, CupsPath::Kind::Printer, "two words", 0},
      {"/jobs/12", true, CupsPath::Kind::Job, "", 12},
      {"/printers/", false, CupsPath::Kind::Printer, "", 0},
      {"/printers", false, CupsPath::Kind::Printer, "", 0},
      {"/jobs/", false, CupsPath::Kind::Printer, "", 0},
      {"/jobs/0", false, CupsPath::Kind::Printer, "", 0},
      {"/jobs/-3", false, CupsPath::Kind::Printer, "", 0},
      {"/jobs/12x", false, CupsPath::Kind::Printer, "", 0},
      {"/jobs/99999999999999999999", false, CupsPath::Kind::Printer, "", 0},
      {"/ipp/print/office", false, CupsPath::Kind::Printer, "", 0},
      {"/", false, CupsPath::Kind::Printer, "", 0},
      {"/classes/office", false, CupsPath::Kind::Printer, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    const auto path = ParseCupsPath(c.resource);
    ASSERT_EQ(path.has_value(), c.cups);
    // Rows that are no CUPS path end here, so their kind, printer and job are only fillers.
    if (!path) continue;
    EXPECT_EQ(path->kind, c.kind);
    EXPECT_EQ(path->printerName, c.printer);
    EXPECT_EQ(path->jobId, c.job);
  }
}

TEST(FileDeviceOutputs, AreNamedAfterTheJobSafely) {
  struct Case {
    int jobId;
    std::string jobName;
    const char* extension;
    int attempt;
    std::string file;
  };
  // Each unwanted byte becomes one underscore, so the two bytes of a UTF-8 letter give two. A
  // leading dot gets an underscore before it, and an empty name becomes one. Attempt 1 adds no
  // suffix, attempt 3 adds -3, and job 0 leaves out the number.
  const Case cases[] = {
      {7, "Untitled", "prn", 1, "7-Untitled.prn"},
      {7, "Untitled", "prn", 3, "7-Untitled-3.prn"},
      {12, "report 2027.pdf", "prn", 1, "12-report 2027.pdf.prn"},
      {3, "../../etc/passwd", "prn", 1, "3-_.._.._etc_passwd.prn"},
      {3, ".hidden", "prn", 1, "3-_.hidden.prn"},
      {3, "", "prn", 1, "3-_.prn"},
      {3, "tab\there\nnew\x7f\xc3\xa9", "prn", 1, "3-tab_here_new___.prn"},
      {0, "status", "prn", 1, "status.prn"},
      {4, "a", "pwg", 1, "4-a.pwg"},
      // An extension that could name another place or hide is not taken.
      {4, "a", "../x", 1, "4-a.prn"},
      {4, "a", "", 1, "4-a.prn"},
      {4, "a", "waytoolongextension", 1, "4-a.prn"},
      {2147483647, std::string(300, 'n'), "prn", 1000,
       "2147483647-" + std::string(200, 'n') + "-1000.prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = OutputFileName(c.jobId, c.jobName, c.extension, c.attempt);
    EXPECT_EQ(file, c.file);
    // 255 bytes is the usual limit for one file name. The longest row reaches 220: 11 for the
    // number and dash, 200 for the cut name, 5 for the attempt and 4 for the extension.
    EXPECT_LE(file.size(), 255u);
    EXPECT_EQ(file.find('/'), std::string::npos);
  }
}

}  // namespace
}  // namespace corvane::printer_app
