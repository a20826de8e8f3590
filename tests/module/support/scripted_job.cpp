// SPDX-License-Identifier: Apache-2.0
// The scripted jobs behind the fault-injection and thread tests.
#include "support/scripted_job.h"

#include <cstring>
#include <random>

#include "corvane/output.h"

namespace corvane_test {
namespace {

// One page's lines: a deterministic mix of inked, blank and null planes,
// with gaps inside and across block rows.
struct PageLines {
  // numbers[i] is the line number of planes[i]. The numbers strictly increase within a page,
  // because MakePage advances y by at least 1 after storing it.
  std::vector<int32_t> numbers;
  std::vector<std::vector<Bytes>> planes;
};

PageLines MakePage(const ScriptedJob& job, int page) {
  // The generator depends on nothing but the job's seed and the page, so a repeated run feeds the
  // same lines and its stream can be compared with an earlier one. The order of the random() calls
  // below is part of that: adding or moving one changes the data that follows.
  std::mt19937 random(job.seed * 7919u + static_cast<uint32_t>(page));
  PageLines lines;
  // Bytes in one plane's line, rounded up to whole bytes: 150 pixels at 1 bit give (150 + 7) / 8 =
  // 19.
  const size_t bytes = static_cast<size_t>((job.settings.rasterWidth * job.bitsPerPixel + 7) / 8);
  int32_t y = static_cast<int32_t>(random() % 20);
  for (int i = 0; i < 70; ++i) {
    lines.numbers.push_back(y);
    std::vector<Bytes> planes;
    for (int p = 0; p < job.sourcePlanes; ++p) {
      Bytes data(bytes, 0);
      // Of the six shapes, 0 becomes a null plane, 1 stays all zeros, and 2 to 5 get ink.
      const uint32_t shape = random() % 6;
      if (shape == 0) {
        data.clear();  // null
      } else if (shape >= 2) {
        // Inked bytes start at a random offset and lie 1 to 5 bytes apart, so the line mixes
        // literals, runs and a leading blank.
        for (Bytes::size_type x = random() % bytes; x < bytes; x += 1 + random() % 5) {
          data[x] = static_cast<uint8_t>(random());
        }
      }
      planes.push_back(std::move(data));
    }
    lines.planes.push_back(std::move(planes));
    // Two times in three the next line follows directly; otherwise the step is 1 to 40, which can
    // jump over whole block rows of 16 lines.
    y += 1 + static_cast<int32_t>(random() % 3 == 0 ? random() % 40 : 0);
  }
  return lines;
}

bool IsMemoryFailure(int16_t result) {
  return result == ResultNoMemory || result == ResultOpenFailed;
}

}  // namespace

std::vector<ScriptedJob> EveryKindOfJob() {
  std::vector<ScriptedJob> jobs;
  jobs.push_back({"R1 CMYk", SettingsR1(200), 4, 1, 2, 11, false});
  jobs.push_back({"R2 CMYk", SettingsR2(180), 4, 2, 2, 12, false});
  jobs.push_back({"R4 CMYk", SettingsR4(150), 4, 4, 2, 13, false});
  jobs.push_back({"R5 K", SettingsR5(300), 1, 1, 2, 14, false});
  jobs.push_back({"R9 CMYK", SettingsR9(120), 4, 1, 2, 15, false});
  jobs.push_back({"R13 CMYKk", SettingsR13(100), 5, 2, 2, 16, false});
  jobs.push_back({"R16 eight planes", SettingsR16(90), 4, 4, 2, 17, false});
  ScriptedJob formFeed{"R2 form feed", SettingsR2(160), 4, 2, 3, 18, true};
  formFeed.settings.formFeedMode = 1;
  jobs.push_back(formFeed);
  return jobs;
}

JobRun RunScriptedJob(const ScriptedJob& job, bool retry) {
  JobRun run;
  CorvaneJob* handle = nullptr;
  // Repeats a call while it fails for want of memory and retrying is on.
  auto call = [&](const char* name, auto&& function) -> bool {
    // With retry on, the loop ends only when the call stops failing for memory, so an injected
    // failure has to be one that passes. Other negative results go to problems and are not
    // retried.
    for (;;) {
      const int16_t result = function();
      if (!IsMemoryFailure(result)) {
        if (result < 0)
          run.problems.push_back(std::string(name) + " returned " + std::to_string(result));
        return result >= 0;
      }
      run.memoryFailures.push_back(name);
      if (!retry) return false;
    }
  };
  auto send = [&](OutputDescriptor* list) {
    for (int16_t i = 0; i < list->count; ++i) {
      run.stream.insert(run.stream.end(), list->entries[i].data,
                        list->entries[i].data + list->entries[i].length);
    }
  };

  const JobSettings settings = job.settings.Record();
  // When the open fails, the run returns before OutputClose with finished still false.
  if (!call("OutputOpen", [&] { return OutputOpen(&handle); })) return run;
  bool ok = call("OutputInitTwo",
                 [&] { return OutputInitTwo(&handle, &settings, BuildModelIdentifier()); });
  for (int page = 0; ok && page < job.pages; ++page) {
    ok = call("OutputInitPart", [&] { return OutputInitPart(&handle, &settings); });
    PageLines lines = MakePage(job, page);
    for (size_t i = 0; ok && i < lines.numbers.size(); ++i) {
      LineInput input;
      std::memset(&input, 0, sizeof input);
      input.lineNumber = lines.numbers[i];
      for (int p = 0; p < job.sourcePlanes; ++p) {
        Bytes& data = lines.planes[i][static_cast<size_t>(p)];
        // An empty vector stands for a null plane. The pointers borrow from lines, which outlives
        // the calls made for this page.
        input.planeLines[p].data = data.empty() ? nullptr : data.data();
        input.planeLines[p].end = job.settings.rasterWidth;
      }
      OutputDescriptor* list = nullptr;
      ok = call("OutputProduceThree", [&] { return OutputProduceThree(&handle, &input, &list); });
      // The bytes are copied out before OutputCompleteThree is called for the list. Once ok is
      // false, the remaining steps are skipped.
      if (ok) send(list);
      ok = ok && call("OutputCompleteThree", [&] { return OutputCompleteThree(&handle); });
    }
    OutputDescriptor* list = nullptr;
    if (ok && job.formFeed) {
      // The position grows with the page: 48, 80 and 112 for pages 0, 1 and 2.
      ok = call("OutputFormFeedThree",
                [&] { return OutputFormFeedThree(&handle, &list, 16 * (3 + page * 2)); });
    } else if (ok) {
      ok = call("OutputFlushThree", [&] { return OutputFlushThree(&handle, &list); });
    }
    if (ok) send(list);
    ok = ok && call("OutputCompleteThree", [&] { return OutputCompleteThree(&handle); });
  }
  // A form-feed job does not flush at the end of a page, so one flush after the last page collects
  // what is left.
  if (ok && job.formFeed) {
    OutputDescriptor* list = nullptr;
    ok = call("OutputFlushThree", [&] { return OutputFlushThree(&handle, &list); });
    if (ok) send(list);
    ok = ok && call("OutputCompleteThree", [&] { return OutputCompleteThree(&handle); });
  }
  run.finished = ok;
  OutputClose(&handle);
  return run;
}

}  // namespace corvane_test
