// SPDX-License-Identifier: Apache-2.0
// Form-feed jobs from the first page to the last: plane setup per page,
// pages listed up to their form length, and the job's end.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "corvane/stream_decoder.h"

#include "core/job_context.h"
#include "interface/phase_machine.h"
#include "support/allocation_guard.h"
#include "support/job_driver.h"
#include "support/stream_bytes.h"

namespace corvane_test {
namespace {

// Drives form-feed jobs through a JobDriver and compares the lists they hand out with expected
// bytes. A page runs from InitPart through its lines to FormFeed, taking the phase from 10 to 11
// and back, and Flush ends the job in phase 19. The fixture holds the driver and the settings it
// was opened with. Tests also read the job's context directly, which shows phases and buffers that
// no list reveals.
constexpr uint8_t C = 0x43, M = 0x4D, Y = 0x59, k = 0x6B;

class FormFeedJob : public ::testing::Test {
 protected:
  // Turns form-feed mode on whatever the given settings say, and stops after InitTwo, before any
  // page. Calling it again replaces the driver, so a test can reopen the job in another mode.
  void Open(Settings settings) {
    settings.formFeedMode = 1;
    settings_ = settings;
    driver_ = std::make_unique<JobDriver>(settings);
    ASSERT_EQ(driver_->InitTwo(), ResultOk);
    ASSERT_EQ(Phase(), 10);
  }
  void SetUp() override { Open(SettingsR1(8)); }

  int16_t Phase() { return Context()->phaseWord->phase; }
  // Fetched anew on each call, because Open may have replaced the driver and with it the context.
  corvane::JobContext* Context() {
    return reinterpret_cast<corvane::JobContext*>(*driver_->job().handle());
  }
  // Puts the same byte in all four planes, which is why the tests expect four equal blocks per
  // row.
  int16_t Line(int32_t number, uint8_t value) {
    held_.push_back(Bytes{value});
    LineBuilder builder{
        number, {held_.back(), held_.back(), held_.back(), held_.back()}, {}, {}, {}};
    return driver_->Produce(builder.Build());
  }
  const std::vector<Bytes>& LastList() { return driver_->lists().back().pieces; }
  // Builds the expected block of one 16-line row. Lines must come in ascending order, since gaps
  // before and after them are filled with empty records: {{4, v}} gives four empty records, the
  // one for v, then eleven more.
  static Bytes Row(std::initializer_list<std::pair<int, uint8_t>> lines) {
    Bytes payload;
    int next = 0;
    for (auto [row, value] : lines) {
      payload = Cat({payload, Repeat(kEmptyRecord, row - next), SingleByteRecord(value)});
      next = row + 1;
    }
    return RasterBlock(Cat({payload, Repeat(kEmptyRecord, 16 - next)}));
  }

  Settings settings_;
  std::unique_ptr<JobDriver> driver_;
  std::vector<Bytes> held_;
};

TEST_F(FormFeedJob, PrintsThreePagesAndEnds) {
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    ASSERT_EQ(driver_->InitPart(), ResultOk);
    EXPECT_EQ(Phase(), 11);
    // Each page prints its own value, so a row left over from an earlier page would show.
    const auto v = static_cast<uint8_t>(0x10 + page);
    ASSERT_EQ(Line(2, v), ResultOk);
    ASSERT_EQ(Line(20, v), ResultOk);
    ASSERT_EQ(driver_->FormFeed(160), ResultOk);
    EXPECT_EQ(Phase(), 10);
    const Bytes row1 = Row({{4, v}});
    EXPECT_EQ(LastList(), (std::vector<Bytes>{PageHeader(), row1, row1, row1, row1}));
    const std::vector<Bytes>& rowZero = driver_->lists()[driver_->lists().size() - 2].pieces;
    const Bytes row0 = Row({{2, v}});
    // The first page's header comes with its first line; later pages keep
    // the header state and selection of the job.
    const std::vector<Bytes> expected =
        page == 0 ? std::vector<Bytes>{Select({C, M, Y, k}), row0, row0, row0, row0}
                  : std::vector<Bytes>{row0, row0, row0, row0};
    EXPECT_EQ(rowZero, expected);
  }
  ASSERT_EQ(driver_->Flush(), ResultOk);
  EXPECT_TRUE(LastList().empty());
  EXPECT_EQ(Phase(), 19);
  for (int p = 0; p < 4; ++p)
    EXPECT_EQ(Context()->planes[p].rasterBlock.base, nullptr);
  // Phase 19 allows only operation 10, so no further page can start.
  EXPECT_EQ(driver_->InitPart(), ResultOutOfOrder);
  EXPECT_TRUE(driver_->problems().empty());
}

TEST_F(FormFeedJob, RowBeyondTheFormIsNotListedAndDoesNotReachTheNextPage) {
  ASSERT_EQ(driver_->InitPart(), ResultOk);
  ASSERT_EQ(Line(160, 0x77), ResultOk);  // block row 10
  // A form of 160 lines holds block rows 0 to 9, so row 10 falls outside it.
  ASSERT_EQ(driver_->FormFeed(160), ResultOk);
  EXPECT_EQ(LastList(), std::vector<Bytes>{PageHeader()});
  ASSERT_EQ(driver_->InitPart(), ResultOk);
  ASSERT_EQ(Line(0, 0x11), ResultOk);
  ASSERT_EQ(driver_->FormFeed(160), ResultOk);
  // Nothing of the first page was selected, so the second page selects.
  const Bytes row = Row({{0, 0x11}});
  EXPECT_EQ(LastList(),
            (std::vector<Bytes>{PageHeader(), Select({C, M, Y, k}), row, row, row, row}));
}

TEST_F(FormFeedJob, FormLengthDecidesWhetherTheLastRowIsListed) {
  struct Case {
    int32_t formLength;
    bool listed;
  } cases[] = {{16, false}, {31, false}, {32, true}, {0, false}, {-16, false}, {1 << 30, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formLength);
    ASSERT_EQ(driver_->InitPart(), ResultOk);
    ASSERT_EQ(Line(17, 0x42), ResultOk);  // block row 1
    ASSERT_EQ(driver_->FormFeed(c.formLength), ResultOk);
    int blocks = 0;
    // A third byte of 0x46 marks a raster block, so the header and the selection are not counted.
    for (const Bytes& piece : LastList())
      blocks += piece[2] == 0x46 ? 1 : 0;
    EXPECT_EQ(LastList().front(), PageHeader());
    EXPECT_EQ(blocks, c.listed ? 4 : 0);
  }
}

TEST_F(FormFeedJob, LaterPagesReuseTheirPlanesWhenTheLayoutHolds) {
  ASSERT_EQ(driver_->InitPart(), ResultOk);
  ASSERT_EQ(driver_->FormFeed(100), ResultOk);
  // Opened after the first page, so it counts only what the later pages allocate and release.
  AllocationScope scope;
  ASSERT_EQ(driver_->InitPart(), ResultOk);
  EXPECT_EQ(scope.counts().allocations, 0);
  ASSERT_EQ(driver_->FormFeed(100), ResultOk);
  // A page of another layout gets a full setup of its own.
  Settings wider = settings_;
  wider.rasterWidth = 64;
  ASSERT_EQ(driver_->InitPart(wider), ResultOk);
  EXPECT_EQ(scope.counts().allocations, 12);
  EXPECT_EQ(Context()->lineBufferSizes[0], 9);
  ASSERT_EQ(Line(0, 0x01), ResultOk);
  ASSERT_EQ(driver_->FormFeed(100), ResultOk);
  ASSERT_EQ(driver_->Flush(), ResultOk);
  // The scope saw 12 allocations but 24 releases, the first page's 12 buffers and the wider page's
  // 12, hence 12 - 24 = -12.
  EXPECT_EQ(scope.outstanding(), -12) << "the first page's buffers went with the change";
}

TEST_F(FormFeedJob, PageInOtherInksGetsAFullSetupAndItsSelection) {
  // C M Y k and C M Y K lay their planes out alike; the inks still differ.
  ASSERT_EQ(driver_->InitPart(), ResultOk);
  ASSERT_EQ(Line(0, 0x01), ResultOk);
  ASSERT_EQ(driver_->FormFeed(16), ResultOk);
  Settings cmyk = SettingsR9(8);
  // These settings go to InitPart without passing through Open, so the mode has to be set here.
  cmyk.formFeedMode = 1;
  ASSERT_EQ(driver_->InitPart(cmyk), ResultOk);
  ASSERT_EQ(Line(0, 0x02), ResultOk);
  // A full setup also starts the header state afresh, so the first line lists a page header,
  // unlike on a page that reuses its planes.
  EXPECT_EQ(LastList(), std::vector<Bytes>{PageHeader()});
  ASSERT_EQ(driver_->FormFeed(16), ResultOk);
  EXPECT_EQ(LastList()[1], Select({C, M, Y, 0x4B}));
}

TEST_F(FormFeedJob, ReusedPlanesTakeTheNewPagesWidth) {
  // In the eight-plane mode widths 1001 and 1002 share their buffer sizes.
  Settings first = SettingsR16(1001), second = SettingsR16(1002);
  Open(first);
  ASSERT_EQ(driver_->InitPart(), ResultOk);
  ASSERT_EQ(driver_->FormFeed(16), ResultOk);
  second.formFeedMode = 1;
  AllocationScope scope;
  ASSERT_EQ(driver_->InitPart(second), ResultOk);
  EXPECT_EQ(scope.counts().allocations, 0);
  Bytes line(501, 0x11);
  // The line runs to pixel 1002, which fits only if the page took the new width instead of keeping
  // 1001.
  LineBuilder builder{0, {line, line, line, line}, {1002, 1002, 1002, 1002}, {}, {}};
  EXPECT_EQ(driver_->Produce(builder.Build()), ResultOk);
}

TEST_F(FormFeedJob, JobWithoutPagesListsHeaderAndFormFeed) {
  ASSERT_EQ(driver_->Flush(), ResultOk);
  // With no page printed, the flush must still produce output, whereas after printed pages its
  // list is empty.
  EXPECT_EQ(LastList(), (std::vector<Bytes>{PageHeader(0x00), Bytes{0x0C}}));
  EXPECT_EQ(Phase(), 19);
}

TEST_F(FormFeedJob, CallsTheTableRefusesChangeNothing) {
  OutputDescriptor* list = nullptr;
  LineInput line{};
  // Goes to the job directly with a list pointer of its own, to show that refused calls leave it
  // null.
  EXPECT_EQ(driver_->job().Produce(line, &list), ResultOutOfOrder);
  EXPECT_EQ(driver_->job().FormFeed(&list, 160), ResultOutOfOrder);
  EXPECT_EQ(driver_->job().Complete(), ResultOutOfOrder);
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(driver_->InitPart(), ResultOk);
  EXPECT_EQ(driver_->job().Flush(&list), ResultOutOfOrder);
  EXPECT_EQ(driver_->InitPart(), ResultOutOfOrder);
  EXPECT_EQ(Phase(), 11);
}

TEST_F(FormFeedJob, FailedSetupLeavesTheJobUsable) {
  for (int failing = 1; failing <= 12; ++failing) {
    SCOPED_TRACE(failing);
    // The driver from SetUp was allocated outside the scope; releasing it later would push the
    // outstanding count below zero.
    driver_.reset();
    AllocationScope scope;
    {
      Open(SettingsR1(8));
      // Armed only after Open, so the failure lands in InitPart, whose twelve allocations fail in
      // turn.
      scope.FailAt(failing);
      EXPECT_EQ(driver_->InitPart(), ResultNoMemory);
      scope.Stop();
      // A failed setup must not advance the phase, because both a retry and a flush start from
      // phase 10.
      EXPECT_EQ(Phase(), 10);
      // Even numbers retry the page and odd ones flush at once, so both ways onward are tried.
      if (failing % 2 == 0) {
        ASSERT_EQ(driver_->InitPart(), ResultOk);
        ASSERT_EQ(Line(0, 0x01), ResultOk);
        ASSERT_EQ(driver_->FormFeed(16), ResultOk);
      }
      ASSERT_EQ(driver_->Flush(), ResultOk);
      EXPECT_EQ(Phase(), 19);
      // The job must be gone before the count is checked, or its own memory would still be
      // outstanding.
      driver_.reset();
    }
    EXPECT_EQ(scope.outstanding(), 0);
  }
}

// Each page of a form-feed job, decoded on its own, gives back its lines
// inside the form. A later page starts without a page header and keeps
// the selection in force, so the decoder is given both first.
TEST_F(FormFeedJob, EachPageDecodesToItsLinesInsideTheForm) {
  namespace decode = corvane::decode;
  Open(SettingsR2(100));
  // A fixed seed gives the same lines on every run.
  std::mt19937 random(7);
  // These hold 4, 6, 18 and 2 whole block rows. Lines stop before 200, so only the 300 form keeps
  // all of them.
  const int32_t formLengths[] = {64, 100, 300, 40};
  Bytes selection;
  for (int32_t formLength : formLengths) {
    SCOPED_TRACE(formLength);
    ASSERT_EQ(driver_->InitPart(), ResultOk);
    const size_t firstList = driver_->lists().size();
    std::vector<std::pair<int32_t, std::vector<Bytes>>> sent;
    for (int32_t y = static_cast<int32_t>(random() % 8); y < 200;
         y += 1 + static_cast<int32_t>(random() % 9)) {
      std::vector<Bytes> planes;
      for (int p = 0; p < 4; ++p) {
        // 100 pixels at four to a byte fill 25 bytes.
        Bytes data(25);
        for (uint8_t& b : data)
          b = random() % 3 == 0 ? static_cast<uint8_t>(random()) : 0;
        planes.push_back(data);
      }
      LineBuilder builder{y, planes, {100, 100, 100, 100}, {}, {}};
      ASSERT_EQ(driver_->Produce(builder.Build()), ResultOk);
      sent.emplace_back(y, planes);
    }
    ASSERT_EQ(driver_->FormFeed(formLength), ResultOk);

    Bytes page = PageHeader();
    // Uses the selection of an earlier page; the loop below replaces it only when this page lists
    // a new one.
    if (!selection.empty()) page = Cat({page, selection});
    for (size_t i = firstList; i < driver_->lists().size(); ++i) {
      for (const Bytes& piece : driver_->lists()[i].pieces) {
        if (piece[2] == 0x4C) selection = piece;
        page = Cat({page, piece});
      }
    }
    decode::DecodeOptions options;
    // The form feed's list carries a page header too, and counting it as a new page would split
    // the single page expected below.
    options.headerStartsPage = false;
    const decode::DecodeResult result = decode::DecodeStream(page, options);
    ASSERT_TRUE(result.ok) << result.error << " at " << result.errorOffset;
    ASSERT_EQ(result.pages.size(), 1u);
    const decode::Ink inks[] = {decode::Ink::C, decode::Ink::M, decode::Ink::Y, decode::Ink::k};
    for (const auto& [y, planes] : sent) {
      if (y >= formLength / 16 * 16) continue;
      for (int p = 0; p < 4; ++p) {
        const decode::Plane* plane = result.pages[0].FindPlane(inks[p]);
        // A plane the decoder did not find counts as blank, so the line sent must have been all
        // zeros there.
        const Bytes back = plane ? plane->LinePadded(y, 25) : Bytes(25, 0);
        EXPECT_EQ(back, planes[static_cast<size_t>(p)]) << "line " << y << " plane " << p;
      }
    }
  }
  ASSERT_EQ(driver_->Flush(), ResultOk);
  EXPECT_TRUE(driver_->problems().empty());
}

}  // namespace
}  // namespace corvane_test
