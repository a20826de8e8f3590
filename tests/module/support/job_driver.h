// SPDX-License-Identifier: Apache-2.0
// A test host: drives a job through the exports like a printer driver
// would, collects every handed-out list into one stream, and checks that
// each piece stays unchanged until its acknowledgement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/job.hpp"
#include "corvane/output.h"

namespace corvane_test {

using Bytes = std::vector<uint8_t>;

// Settings with the eight fields the module reads.
struct Settings {
  int16_t mediaCode = 0;
  int16_t monoSelect = 0;
  int16_t formFeedMode = 0;
  int16_t quality = 15;
  int16_t inkSet = 1;
  int16_t selectorA = 0;
  int16_t selectorB = 0;
  int16_t rasterWidth = 64;

  JobSettings Record() const;
};

// Common print modes by pattern name, valid in both builds.
Settings SettingsR1(int16_t width);   // colour mode 1, four 1-bit planes
Settings SettingsR2(int16_t width);   // colour mode 1, 2 bits
Settings SettingsR4(int16_t width);   // colour mode 1, 4 bits
Settings SettingsR5(int16_t width);   // colour mode 2, K alone, 1 bit
Settings SettingsR9(int16_t width);   // colour mode 3, four 1-bit planes
Settings SettingsR13(int16_t width);  // colour mode 4, five 2-bit planes
Settings SettingsR16(int16_t width);  // colour mode 5, four 4-bit source planes

// The build's model identifier.
int16_t BuildModelIdentifier();

// One handed-out list: its pieces' bytes, copied at hand-out.
struct HandedList {
  std::vector<Bytes> pieces;
  Bytes Joined() const;
};

// The pieces of a descriptor, copied.
HandedList CopyList(const OutputDescriptor* list);

// A job driven through the exports, checking the protocol as it goes.
class JobDriver {
 public:
  explicit JobDriver(const Settings& settings);

  corvane::Job& job() { return job_; }
  const Settings& settings() const { return settings_; }

  // OutputInitTwo with the build's identifier; returns its result.
  int16_t InitTwo();
  int16_t InitPart();
  int16_t InitPart(const Settings& page);

  // OutputProduceThree, verifying the list then OutputCompleteThree.
  // Returns the produce result (and records the list when it succeeds).
  int16_t Produce(const LineInput& line);
  int16_t Flush();
  int16_t FormFeed(int32_t formLength);

  // Every byte handed out so far, in order.
  const Bytes& stream() const { return stream_; }
  const std::vector<HandedList>& lists() const { return lists_; }
  // Failures of the checks made along the way (pieces changed before the
  // acknowledgement, acknowledgement refused, ...); empty when all held.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  int16_t HandOut(int16_t result, OutputDescriptor* list);

  Settings settings_;
  corvane::Job job_;
  Bytes stream_;
  std::vector<HandedList> lists_;
  std::vector<std::string> problems_;
};

// A LineInput for `planes` source planes whose lines are `lines[i]` (empty
// vector = null data), each ends[i] pixels long (by default 8 per byte, as
// at one bit per pixel), starting at starts[i] and ending tails[i] early.
struct LineBuilder {
  int32_t lineNumber = 0;
  std::vector<Bytes> lines;
  std::vector<int16_t> ends;
  std::vector<int16_t> starts;
  std::vector<int16_t> tails;

  LineInput Build();
};

}  // namespace corvane_test
