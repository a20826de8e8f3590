// SPDX-License-Identifier: Apache-2.0
// The call protocol as a host sees it: handle tests, phase refusals, the
// retired entry points, and that a refused call writes nothing back.
#include <gtest/gtest.h>

#include <cstring>

#include "core/job_context.h"
#include "corvane/output.h"
#include "interface/phase_machine.h"
#include "support/job_driver.h"

namespace corvane_test {
namespace {

OutputDescriptor* const kUntouched = reinterpret_cast<OutputDescriptor*>(uintptr_t{0x5EED});

int16_t Phase(CorvaneJob* job) {
  return reinterpret_cast<corvane::JobContext*>(job)->phaseWord->phase;
}

TEST(Protocol, EveryWorkingExportRefusesAnEmptyHandle) {
  CorvaneJob* none = nullptr;
  const JobSettings settings = SettingsR1(16).Record();
  LineInput line{};
  OutputDescriptor* list = kUntouched;
  EXPECT_EQ(OutputInitTwo(&none, &settings, BuildModelIdentifier()), ResultRefused);
  EXPECT_EQ(OutputInitPart(&none, &settings), ResultRefused);
  EXPECT_EQ(OutputProduceThree(&none, &line, &list), ResultRefused);
  EXPECT_EQ(OutputCompleteThree(&none), ResultRefused);
  EXPECT_EQ(OutputFlushThree(&none, &list), ResultRefused);
  EXPECT_EQ(OutputFormFeedThree(&none, &list, 100), ResultRefused);
  EXPECT_EQ(list, kUntouched);
  // A missing handle address is refused the same way.
  EXPECT_EQ(OutputInitTwo(nullptr, &settings, BuildModelIdentifier()), ResultRefused);
  EXPECT_EQ(OutputCompleteThree(nullptr), ResultRefused);
}

TEST(Protocol, RetiredEntryPointsAlwaysRefuse) {
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(OutputInit(), ResultRefused);
    EXPECT_EQ(OutputProduce(), ResultRefused);
    EXPECT_EQ(OutputProduceTwo(), ResultRefused);
    EXPECT_EQ(OutputFlush(), ResultRefused);
    EXPECT_EQ(OutputFormFeed(), ResultRefused);
    EXPECT_EQ(OutputComplete(), ResultRefused);
  }
}

TEST(Protocol, RetiredEntryPointsLeaveTheJobAlone) {
  JobDriver driver(SettingsR1(16));
  ASSERT_EQ(driver.InitTwo(), ResultOk);
  CorvaneJob* job = *driver.job().handle();
  EXPECT_EQ(OutputInit(), ResultRefused);
  EXPECT_EQ(OutputComplete(), ResultRefused);
  EXPECT_EQ(Phase(job), 2);
}

TEST(Protocol, FreshJobAcceptsOnlyInitTwo) {
  corvane::Job job;
  const JobSettings settings = SettingsR1(16).Record();
  LineInput line{};
  OutputDescriptor* list = kUntouched;
  EXPECT_EQ(OutputInitPart(job.handle(), &settings), ResultOutOfOrder);
  EXPECT_EQ(OutputProduceThree(job.handle(), &line, &list), ResultOutOfOrder);
  EXPECT_EQ(OutputCompleteThree(job.handle()), ResultOutOfOrder);
  EXPECT_EQ(OutputFlushThree(job.handle(), &list), ResultOutOfOrder);
  EXPECT_EQ(OutputFormFeedThree(job.handle(), &list, 100), ResultPhaseInvalid);
  EXPECT_EQ(list, kUntouched);
  EXPECT_EQ(Phase(*job.handle()), 1);
  EXPECT_EQ(job.InitTwo(settings, BuildModelIdentifier()), ResultOk);
  EXPECT_EQ(Phase(*job.handle()), 2);
}

TEST(Protocol, SecondInitTwoIsPhaseInvalid) {
  JobDriver driver(SettingsR1(16));
  ASSERT_EQ(driver.InitTwo(), ResultOk);
  EXPECT_EQ(driver.InitTwo(), ResultPhaseInvalid);
}

TEST(Protocol, ForeignModelIdentifierIsRefusedAndMayBeRetried) {
  corvane::Job job;
  const JobSettings settings = SettingsR1(16).Record();
  const int16_t foreign = BuildModelIdentifier() == 605 ? 604 : 605;
  EXPECT_EQ(job.InitTwo(settings, foreign), ResultRefused);
  EXPECT_EQ(job.InitTwo(settings, 0), ResultRefused);
  EXPECT_EQ(Phase(*job.handle()), 1);
  EXPECT_EQ(job.InitTwo(settings, BuildModelIdentifier()), ResultOk);
}

TEST(Protocol, RefusedFormFeedInitTwoStaysInTheFormFeedTable) {
  corvane::Job job;
  Settings s = SettingsR1(16);
  s.formFeedMode = 1;
  const JobSettings settings = s.Record();
  EXPECT_EQ(job.InitTwo(settings, 0), ResultRefused);
  auto* context = reinterpret_cast<corvane::JobContext*>(*job.handle());
  EXPECT_EQ(context->phaseWord->phase, 9);
  EXPECT_EQ(context->phaseWord->variant, 1);
  EXPECT_EQ(job.InitTwo(settings, BuildModelIdentifier()), ResultPhaseInvalid);
}

TEST(Protocol, FormFeedInNormalJobIsPhaseInvalidInEveryPhase) {
  JobDriver driver(SettingsR1(16));
  OutputDescriptor* list = kUntouched;
  EXPECT_EQ(driver.job().FormFeed(&list, 160), ResultPhaseInvalid);
  ASSERT_EQ(driver.InitTwo(), ResultOk);
  EXPECT_EQ(driver.job().FormFeed(&list, 160), ResultPhaseInvalid);
  ASSERT_EQ(driver.InitPart(), ResultOk);
  EXPECT_EQ(driver.job().FormFeed(&list, 160), ResultPhaseInvalid);
  ASSERT_EQ(driver.job().Flush(&list), ResultOk);
  OutputDescriptor* other = kUntouched;
  EXPECT_EQ(driver.job().FormFeed(&other, 160), ResultPhaseInvalid);
  EXPECT_EQ(other, kUntouched);
}

TEST(Protocol, OutOfOrderCallsChangeNothing) {
  JobDriver driver(SettingsR1(16));
  ASSERT_EQ(driver.InitTwo(), ResultOk);
  ASSERT_EQ(driver.InitPart(), ResultOk);
  Bytes ink(2, 0xFF);
  LineBuilder builder{0, {ink, ink, ink, ink}, {}, {}, {}};
  LineInput line = builder.Build();
  OutputDescriptor* first = nullptr;
  ASSERT_EQ(driver.job().Produce(line, &first), ResultOk);
  const HandedList handed = CopyList(first);
  OutputDescriptor* second = kUntouched;
  line.lineNumber = 1;
  EXPECT_EQ(driver.job().Produce(line, &second), ResultOutOfOrder);
  EXPECT_EQ(second, kUntouched);
  EXPECT_EQ(CopyList(first).pieces, handed.pieces);
  EXPECT_EQ(driver.job().Complete(), ResultOk);
  EXPECT_EQ(driver.job().Complete(), ResultOutOfOrder);
}

TEST(Protocol, NullArgumentsAreRefusedWithoutEffect) {
  JobDriver driver(SettingsR1(16));
  EXPECT_EQ(OutputInitTwo(driver.job().handle(), nullptr, BuildModelIdentifier()), ResultRefused);
  ASSERT_EQ(driver.InitTwo(), ResultOk);
  EXPECT_EQ(OutputInitPart(driver.job().handle(), nullptr), ResultRefused);
  ASSERT_EQ(driver.InitPart(), ResultOk);
  OutputDescriptor* list = kUntouched;
  EXPECT_EQ(OutputProduceThree(driver.job().handle(), nullptr, &list), ResultRefused);
  EXPECT_EQ(list, kUntouched);
  EXPECT_EQ(Phase(*driver.job().handle()), 3);
}

// Every export that hands out a list refuses a null list address in the
// very phase in which it would otherwise do its work, on a call that would
// otherwise succeed (the same call, with a list, is the case's next step),
// and the job goes on.
TEST(Protocol, NullListAddressIsRefusedByEveryListingExport) {
  struct Case {
    const char* what;
    int16_t formFeedMode;
    int16_t (*call)(CorvaneJob** handle);
    int16_t (*proceed)(JobDriver& driver);
  };
  const Case cases[] = {
      {"OutputProduceThree", 0,
       [](CorvaneJob** handle) {
         LineBuilder next{1, {{0x80}}, {}, {}, {}};
         const LineInput line = next.Build();
         return OutputProduceThree(handle, &line, nullptr);
       },
       [](JobDriver& driver) {
         return driver.Produce(LineBuilder{1, {{0x80}}, {}, {}, {}}.Build());
       }},
      {"OutputFlushThree", 0, [](CorvaneJob** handle) { return OutputFlushThree(handle, nullptr); },
       [](JobDriver& driver) { return driver.Flush(); }},
      {"OutputFormFeedThree", 1,
       [](CorvaneJob** handle) { return OutputFormFeedThree(handle, nullptr, 100); },
       [](JobDriver& driver) { return driver.FormFeed(100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings settings = SettingsR1(16);
    settings.formFeedMode = c.formFeedMode;
    JobDriver driver(settings);
    ASSERT_EQ(driver.InitTwo(), ResultOk);
    ASSERT_EQ(driver.InitPart(), ResultOk);
    ASSERT_EQ(driver.Produce(LineBuilder{0, {{0x80}}, {}, {}, {}}.Build()), ResultOk);
    const int16_t phase = Phase(*driver.job().handle());
    const size_t lists = driver.lists().size();
    EXPECT_EQ(c.call(driver.job().handle()), ResultRefused);
    EXPECT_EQ(Phase(*driver.job().handle()), phase);
    EXPECT_EQ(driver.lists().size(), lists);
    EXPECT_EQ(c.proceed(driver), ResultOk);
    EXPECT_TRUE(driver.problems().empty());
  }
}

TEST(Protocol, PageWithoutLinesLeavesJobReadyForTheNext) {
  JobDriver driver(SettingsR1(16));
  ASSERT_EQ(driver.InitTwo(), ResultOk);
  for (int page = 0; page < 3; ++page) {
    ASSERT_EQ(driver.InitPart(), ResultOk);
    ASSERT_EQ(driver.Flush(), ResultOk);
    EXPECT_EQ(Phase(*driver.job().handle()), 2);
  }
  EXPECT_TRUE(driver.problems().empty()) << driver.problems().front();
}

}  // namespace
}  // namespace corvane_test
