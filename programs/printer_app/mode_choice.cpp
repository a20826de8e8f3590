// SPDX-License-Identifier: Apache-2.0
// From a job's quality, colour mode and media to a row of the build's
// print-mode table.
#include "printer_app/mode_choice.h"

#include <array>

namespace corvane::printer_app {
namespace {

// The ink set of every job: all inks. The module then picks C M Y K (or
// C M Y K k) for colour and, with monochrome selection 1, K alone where the
// media has a black-only row and the colour row elsewhere.
constexpr int16_t kAllInks = 4;
constexpr int16_t kColour = 0;
constexpr int16_t kBlackWhereOffered = 1;

// The qualities to try for each asked quality, nearest first; on a tie the
// better quality wins, so a job never prints worse than it asked unless the
// media has nothing better.
constexpr std::array<std::array<JobQuality, 3>, 3> kQualityOrder = {{
    {JobQuality::Draft, JobQuality::Normal, JobQuality::High},
    {JobQuality::Normal, JobQuality::High, JobQuality::Draft},
    {JobQuality::High, JobQuality::Normal, JobQuality::Draft},
}};

}  // namespace

int16_t QualityValueOf(JobQuality quality) {
  switch (quality) {
    case JobQuality::Draft:
      return 15;
    case JobQuality::Normal:
      return 10;
    case JobQuality::High:
      return 5;
  }
  return 10;
}

std::optional<ModeChoice> ChooseMode(const ModeRequest& request, std::string* error) {
  for (JobQuality quality : kQualityOrder[static_cast<size_t>(request.quality)]) {
    ModeChoice choice;
    choice.settings.mediaCode = request.mediaCode;
    choice.settings.inkSet = kAllInks;
    choice.settings.monoSelect = request.monochrome ? kBlackWhereOffered : kColour;
    choice.settings.quality = QualityValueOf(quality);
    std::optional<host::PrintMode> mode = host::PrintModeFor(request.family, choice.settings);
    if (!mode) continue;
    choice.mode = *mode;
    choice.quality = quality;
    choice.qualityReplaced = quality != request.quality;
    choice.blackOnly = mode->sourcePlaneCount == 1 && mode->planes[0].ink == host::Ink::K;
    return choice;
  }
  *error = "printer family " + std::string(host::FamilyName(request.family)) +
           " has no print mode for media code " + std::to_string(request.mediaCode);
  return std::nullopt;
}

std::string InkListOf(const host::PrintMode& mode) {
  std::string inks;
  for (int p = 0; p < mode.sourcePlaneCount; ++p) {
    if (!inks.empty()) inks += ' ';
    inks += host::InkLetter(mode.planes[static_cast<size_t>(p)].ink);
  }
  return inks;
}

}  // namespace corvane::printer_app
