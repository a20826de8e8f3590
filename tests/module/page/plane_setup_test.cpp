// SPDX-License-Identifier: Apache-2.0
// Plane setup through OutputInitPart: buffer sizes, fresh blocks and line
// states, refusals, and allocation failures at every step.
#include <gtest/gtest.h>

#include <cstring>

#include "core/job_context.h"
#include "interface/phase_machine.h"
#include "support/allocation_guard.h"
#include "support/job_driver.h"

namespace corvane_test {
namespace {

// A raster block's header with a payload length of zero, as a block looks before its first record.
const uint8_t kBareHeader[5] = {0x1B, 0x28, 0x46, 0x00, 0x00};

// The value in the job handle is taken as the address of the JobContext itself, which lets the
// tests read its fields directly.
corvane::JobContext* ContextOf(JobDriver& driver) {
  return reinterpret_cast<corvane::JobContext*>(*driver.job().handle());
}

// Relies on planeCount being right: with a count of 0 the loop would check no plane, so callers
// that depend on the count test it themselves.
void ExpectFreshPlanes(const corvane::JobContext* context) {
  for (int p = 0; p < context->planeCount; ++p) {
    SCOPED_TRACE(p);
    const corvane::PlaneState& plane = context->planes[p];
    // Must be an ASSERT, since the memcmp below reads through the pointer. It leaves this helper
    // only; the calling test goes on.
    ASSERT_NE(plane.rasterBlock.base, nullptr);
    EXPECT_EQ(std::memcmp(plane.rasterBlock.base, kBareHeader, 5), 0);
    EXPECT_EQ(plane.rasterBlock.cursor, plane.rasterBlock.base + 5);
    EXPECT_EQ(plane.rasterBlock.capacity, 62464);
    const corvane::CommandBlock& pending = context->pendingBlocks[p];
    ASSERT_NE(pending.base, nullptr);
    EXPECT_EQ(std::memcmp(pending.base, kBareHeader, 5), 0);
    // A pending block is checked by its saved length instead of its cursor, because that length
    // marks its end between calls.
    EXPECT_EQ(pending.savedLength, 5);
    EXPECT_EQ(plane.current.lineInBlock, -1);
    EXPECT_EQ(plane.current.blank, 1);
    EXPECT_EQ(plane.next.lineInBlock, -1);
    EXPECT_NE(context->lineBuffers[p], nullptr);
  }
  EXPECT_TRUE(context->planesSetUp);
  EXPECT_EQ(context->linesPerBlock, 16);
  EXPECT_EQ(context->headerState, 0);
  EXPECT_EQ(context->pendingSkip, 0);
  EXPECT_EQ(context->currentInkSubset, 0);
}

struct LayoutCase {
  const char* name;
  Settings settings;
  int16_t colourMode;
  int16_t planeCount;
  int16_t sourcePlaneCount;
  // The base-2 logarithm of the pixels in a byte: 3 at 1 bit, 2 at 2 bits, 1 at 4 bits.
  int16_t pixelShift;   // of source plane 0
  int16_t outputShift;  // of every output plane
  // The row's bytes, rounded up, plus one. 4800 pixels at 2 bits give 1200 + 1 = 1201; 1001 pixels
  // at 4 bits give 501 + 1 = 502.
  int32_t lineBufferSize;
};

TEST(PlaneSetup, LaysOutThePlanesOfTheRow) {
  const LayoutCase cases[] = {
      {"R2 at 4800", SettingsR2(4800), 1, 4, 4, 2, 0, 1201},
      {"R16 at 1001", SettingsR16(1001), 5, 8, 4, 1, 1, 502},
      {"R5 at 1", SettingsR5(1), 2, 1, 1, 3, 0, 2},
      {"R1 at 9", SettingsR1(9), 1, 4, 4, 3, 0, 3},
      {"R4 at 3", SettingsR4(3), 1, 4, 4, 1, 0, 3},
      {"R13 at 5", SettingsR13(5), 4, 5, 5, 2, 0, 3},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    JobDriver driver(c.settings);
    ASSERT_EQ(driver.InitTwo(), ResultOk);
    ASSERT_EQ(driver.InitPart(), ResultOk);
    const corvane::JobContext* context = ContextOf(driver);
    EXPECT_EQ(context->colourMode, c.colourMode);
    EXPECT_EQ(context->planeCount, c.planeCount);
    EXPECT_EQ(context->sourcePlaneCount, c.sourcePlaneCount);
    EXPECT_EQ(context->planes[0].pixelShift, c.pixelShift);
    for (int p = 0; p < c.planeCount; ++p) {
      EXPECT_EQ(context->planes[p].outputShift, c.outputShift);
      EXPECT_EQ(context->lineBufferSizes[p], c.lineBufferSize);
      for (int32_t i = 0; i < c.lineBufferSize; ++i)
        ASSERT_EQ(context->lineBuffers[p][i], 0);
    }
    ExpectFreshPlanes(context);
    // The phase is 2 after InitTwo and becomes 3 once InitPart succeeds; the refusal and failure
    // tests below expect it to stay at 2.
    EXPECT_EQ(context->phaseWord->phase, 3);
  }
}

TEST(PlaneSetup, RefusesBadSettingsBeforeAllocatingAnything) {
  struct Case {
    const char* name;
    Settings settings;
  };
  Settings noMode = SettingsR2(100);
  noMode.quality = 20;
  const Case cases[] = {
      {"width 0", SettingsR2(0)}, {"width -1", SettingsR2(-1)}, {"no print mode", noMode}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The job itself starts with good settings, and the bad ones go to InitPart alone, so the
    // refusal can come from nowhere else.
    JobDriver driver(SettingsR2(100));
    ASSERT_EQ(driver.InitTwo(), ResultOk);
    // Opened after InitTwo so that the job's own allocations are not counted against the refused
    // call.
    AllocationScope scope;
    EXPECT_EQ(driver.InitPart(c.settings), ResultRefused);
    EXPECT_EQ(scope.counts().allocations, 0);
    const corvane::JobContext* context = ContextOf(driver);
    EXPECT_EQ(context->phaseWord->phase, 2);
    EXPECT_EQ(context->planeCount, 0);
    // A refusal must leave the job usable: the same job then accepts a page.
    EXPECT_EQ(driver.InitPart(), ResultOk);
  }
}

// Every allocation of a page setup fails in turn; the host retries until
// it succeeds, and nothing is lost on the way.
TEST(PlaneSetup, RetryAfterEachAllocationFailureLeaksNothing) {
  for (const Settings& settings : {SettingsR2(640), SettingsR16(333)}) {
    int failing = 1;
    for (;; ++failing) {
      SCOPED_TRACE(failing);
      AllocationScope scope;
      {
        // The driver lives in an inner block so that it is destroyed before the outstanding
        // allocations are counted below.
        JobDriver driver(settings);
        ASSERT_EQ(driver.InitTwo(), ResultOk);
        // Armed after InitTwo, so the count covers the page setup's allocations and not the job's.
        scope.FailAt(failing);
        const int16_t first = driver.InitPart();
        // Stops the failures before the retry, which has to succeed.
        scope.Stop();
        // Success means the chosen number lies past the last allocation. The break also skips the
        // leak count for this final round.
        if (first == ResultOk) break;  // every allocation has been failed once
        ASSERT_EQ(first, ResultNoMemory);
        EXPECT_EQ(ContextOf(driver)->phaseWord->phase, 2);
        ASSERT_EQ(driver.InitPart(), ResultOk);
        ExpectFreshPlanes(ContextOf(driver));
        ASSERT_EQ(driver.Flush(), ResultOk);
      }
      EXPECT_EQ(scope.outstanding(), 0);
    }
    // Line buffers, raster blocks and pending blocks: three per plane.
    const int planes = settings.quality == 0 ? 8 : 4;
    // The loop ends one past the last allocation: four planes make 12, so failing is 13; eight
    // planes make 24, so it is 25.
    EXPECT_EQ(failing, 3 * planes + 1);
  }
}

TEST(PlaneSetup, EveryPageGetsFreshPlanesAndItsHeader) {
  JobDriver driver(SettingsR1(64));
  ASSERT_EQ(driver.InitTwo(), ResultOk);
  // 64 pixels at 1 bit fill exactly 8 bytes.
  Bytes ink(8, 0x81);
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(driver.InitPart(), ResultOk);
    ExpectFreshPlanes(ContextOf(driver));
    LineBuilder line{0, {ink, ink, ink, ink}, {}, {}, {}};
    ASSERT_EQ(driver.Produce(line.Build()), ResultOk);
    const HandedList& list = driver.lists().back();
    ASSERT_EQ(list.pieces.size(), 1u);
    EXPECT_EQ(list.pieces[0].size(), 12u);
    ASSERT_EQ(driver.Flush(), ResultOk);
    const corvane::JobContext* context = ContextOf(driver);
    for (int p = 0; p < 4; ++p) {
      // Flush ends the page and clears its buffer pointers while the context stays readable, so
      // the next InitPart has to set the planes up anew.
      EXPECT_EQ(context->planes[p].rasterBlock.base, nullptr);
      EXPECT_EQ(context->pendingBlocks[p].base, nullptr);
      EXPECT_EQ(context->lineBuffers[p], nullptr);
    }
  }
  EXPECT_TRUE(driver.problems().empty());
}

}  // namespace
}  // namespace corvane_test
