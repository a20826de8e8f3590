// SPDX-License-Identifier: Apache-2.0
// The test host behind the job tests.
#include "support/job_driver.h"

#include <cstring>

#include "config/model_data.h"

namespace corvane_test {

JobSettings Settings::Record() const {
  JobSettings record;
  // Zeroing the whole record first means any member not assigned below reaches the module as zero,
  // not as stack garbage.
  std::memset(&record, 0, sizeof record);
  record.mediaCode = mediaCode;
  record.monoSelect = monoSelect;
  record.formFeedMode = formFeedMode;
  record.quality = quality;
  record.inkSet = inkSet;
  record.selectorA = selectorA;
  record.selectorB = selectorB;
  record.rasterWidth = rasterWidth;
  return record;
}

namespace {
Settings Make(int16_t media, int16_t quality, int16_t inkSet, int16_t mono, int16_t selectorB,
              int16_t width) {
  // formFeedMode and selectorA are not parameters, so they keep the zero defaults of Settings in
  // each preset.
  Settings s;
  s.mediaCode = media;
  s.quality = quality;
  s.inkSet = inkSet;
  s.monoSelect = mono;
  s.selectorB = selectorB;
  s.rasterWidth = width;
  return s;
}
}  // namespace

Settings SettingsR1(int16_t width) {
  return Make(0, 15, 1, 0, 0, width);
}
Settings SettingsR2(int16_t width) {
  return Make(0, 10, 1, 0, 0, width);
}
Settings SettingsR4(int16_t width) {
  return Make(0, 5, 1, 0, 0, width);
}
Settings SettingsR5(int16_t width) {
  return Make(0, 15, 2, 2, 0, width);
}
Settings SettingsR9(int16_t width) {
  return Make(0, 15, 4, 0, 0, width);
}
Settings SettingsR13(int16_t width) {
  return Make(0, 10, 4, 0, 1, width);
}
Settings SettingsR16(int16_t width) {
  return Make(51, 0, 1, 0, 0, width);
}

int16_t BuildModelIdentifier() {
  return corvane::ModelIdentifier;
}

Bytes HandedList::Joined() const {
  Bytes all;
  for (const Bytes& piece : pieces)
    all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

HandedList CopyList(const OutputDescriptor* list) {
  // Copies the bytes themselves, so the result stays valid whatever later happens to the list. The
  // list must not be null; a count of zero gives no pieces.
  HandedList copy;
  for (int16_t i = 0; i < list->count; ++i) {
    const OutputEntry& entry = list->entries[i];
    copy.pieces.emplace_back(entry.data, entry.data + entry.length);
  }
  return copy;
}

JobDriver::JobDriver(const Settings& settings) : settings_(settings) {
  // A constructor has no result to return, so a failed open shows up only in problems().
  if (job_.opened() != ResultOpened) problems_.push_back("OutputOpen failed");
}

int16_t JobDriver::InitTwo() {
  const JobSettings record = settings_.Record();
  return job_.InitTwo(record, BuildModelIdentifier());
}

int16_t JobDriver::InitPart() {
  return InitPart(settings_);
}

int16_t JobDriver::InitPart(const Settings& page) {
  // The page's settings go to this call alone; settings_ keeps what the constructor got, and a
  // later InitPart() without arguments uses that again.
  const JobSettings record = page.Record();
  return job_.InitPart(record);
}

int16_t JobDriver::HandOut(int16_t result, OutputDescriptor* list) {
  // A refused call is passed straight back: nothing is acknowledged, and stream_ and lists_ stay
  // as they were.
  if (result != ResultOk) return result;
  if (list == nullptr) {
    problems_.push_back("successful call handed out no list");
    return result;
  }
  HandedList copy = CopyList(list);
  const OutputDescriptor before = *list;
  // While the host holds the list, calls the phase refuses must change
  // neither the descriptor nor a byte of its pieces.
  OutputDescriptor* untouched = nullptr;
  // The flush must both return ResultOutOfOrder and leave the null pointer alone; either one
  // failing is recorded.
  if (job_.Flush(&untouched) != ResultOutOfOrder || untouched != nullptr) {
    problems_.push_back("OutputFlushThree was not refused while a list was out");
  }
  // memcmp sees only the descriptor's own bytes, so the pieces are copied again and compared by
  // content.
  if (std::memcmp(&before, list, sizeof before) != 0 || CopyList(list).pieces != copy.pieces) {
    problems_.push_back("list changed before acknowledgement");
  }
  // Acknowledge only after the comparison, since the pieces need to hold only until then. A
  // refusal is recorded but the caller still gets ResultOk, so tests have to look at problems()
  // too.
  const int16_t ack = job_.Complete();
  if (ack != ResultOk) problems_.push_back("OutputCompleteThree refused: " + std::to_string(ack));
  Bytes joined = copy.Joined();
  stream_.insert(stream_.end(), joined.begin(), joined.end());
  lists_.push_back(std::move(copy));
  return result;
}

int16_t JobDriver::Produce(const LineInput& line) {
  OutputDescriptor* list = nullptr;
  const int16_t result = job_.Produce(line, &list);
  return HandOut(result, list);
}

int16_t JobDriver::Flush() {
  OutputDescriptor* list = nullptr;
  const int16_t result = job_.Flush(&list);
  return HandOut(result, list);
}

int16_t JobDriver::FormFeed(int32_t formLength) {
  OutputDescriptor* list = nullptr;
  const int16_t result = job_.FormFeed(&list, formLength);
  return HandOut(result, list);
}

LineInput LineBuilder::Build() {
  LineInput input;
  std::memset(&input, 0, sizeof input);
  input.lineNumber = lineNumber;
  for (size_t i = 0; i < lines.size() && i < 5; ++i) {
    PlaneLine& plane = input.planeLines[i];
    // The input points into this builder's vectors, so the builder must outlive it and its lines
    // must not be resized meanwhile.
    plane.data = lines[i].empty() ? nullptr : lines[i].data();
    // Capped to fit int16_t: 4095 bytes give 32760 pixels, but 4096 would give 32768 and become
    // 32767.
    const size_t pixels = lines[i].size() * 8 < 32767 ? lines[i].size() * 8 : 32767;
    plane.end = i < ends.size() ? ends[i] : static_cast<int16_t>(pixels);
    plane.start = i < starts.size() ? starts[i] : 0;
    plane.tail = i < tails.size() ? tails[i] : 0;
  }
  return input;
}

}  // namespace corvane_test
