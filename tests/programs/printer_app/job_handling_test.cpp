// SPDX-License-Identifier: Apache-2.0
// Raster requests marked for spooling, and one job thread per printer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "printer_app/job_claims.h"
#include "printer_app/spooled_raster.h"

namespace corvane::printer_app {
namespace {

std::string DetectedFormat(ipp_t* request) {
  ipp_attribute_t* attr = ippFindAttribute(request, "document-format-detected", IPP_TAG_MIMETYPE);
  const char* value = attr ? ippGetString(attr, 0, nullptr) : nullptr;
  return value ? value : "";
}

TEST(SpooledRaster, MarksPwgRasterRequestsOnly) {
  struct Case {
    const char* supplied;  // nullptr: none
    const char* detected;  // nullptr: none
    bool marked;
    const char* detectedAfter;
  };
  const Case cases[] = {
      {"image/pwg-raster", nullptr, true, kSpooledPwgRaster},
      // application/octet-stream that PAPPL recognised as PWG raster.
      {"application/octet-stream", "image/pwg-raster", true, kSpooledPwgRaster},
      {"application/pdf", nullptr, false, ""},
      {"image/jpeg", nullptr, false, ""},
      // Apple raster is left to PAPPL, which reads it itself.
      {"image/urf", nullptr, false, ""},
      {"application/octet-stream", "image/jpeg", false, "image/jpeg"},
      {nullptr, nullptr, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.supplied ? c.supplied : "(none)");
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    if (c.supplied) {
      ippAddString(request, IPP_TAG_JOB, IPP_TAG_MIMETYPE, "document-format-supplied", nullptr,
                   c.supplied);
    }
    if (c.detected) {
      ippAddString(request, IPP_TAG_JOB, IPP_TAG_MIMETYPE, "document-format-detected", nullptr,
                   c.detected);
    }
    EXPECT_EQ(MarkRasterForSpooling(request), c.marked);
    EXPECT_EQ(DetectedFormat(request), c.detectedAfter);
    // Marking twice changes nothing more.
    EXPECT_FALSE(MarkRasterForSpooling(request));
    ippDelete(request);
  }
  EXPECT_FALSE(MarkRasterForSpooling(nullptr));
}

TEST(JobClaims, OneThreadPrintsOnAPrinterAtATime) {
  int printerA = 0, printerB = 0;
  ASSERT_TRUE(ClaimPrinter(&printerA, [] { return true; }));
  // Another printer is free meanwhile.
  ASSERT_TRUE(ClaimPrinter(&printerB, [] { return true; }));
  ReleasePrinter(&printerB);
  // A job no longer pending is not printed, once the printer is free.
  ASSERT_FALSE(ClaimPrinter(&printerB, [] { return false; }));

  // A second thread for printer A waits until the first lets it go.
  std::atomic<bool> claimed{false};
  std::thread second([&] {
    if (ClaimPrinter(&printerA, [] { return true; })) {
      claimed = true;
      ReleasePrinter(&printerA);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(claimed);
  ReleasePrinter(&printerA);
  second.join();
  EXPECT_TRUE(claimed);

  // The job the waiting thread was started for was printed by the first.
  ASSERT_TRUE(ClaimPrinter(&printerA, [] { return true; }));
  std::atomic<bool> asked{false}, printed{false};
  std::thread duplicate([&] {
    printed = ClaimPrinter(&printerA, [&] {
      asked = true;
      return false;
    });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(asked);
  ReleasePrinter(&printerA);
  duplicate.join();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(printed);
}

}  // namespace
}  // namespace corvane::printer_app
