// SPDX-License-Identifier: Apache-2.0
// From a job's quality, colour mode and media to a row of the build's
// print-mode table.
#include "printer_app/mode_choice.h"

namespace corvane::printer_app {
namespace {

host::Quality HostQualityOf(JobQuality quality) {
  switch (quality) {
    case JobQuality::Draft:
      return host::Quality::Draft;
    case JobQuality::Normal:
      return host::Quality::Normal;
    case JobQuality::High:
      return host::Quality::High;
  }
  return host::Quality::Normal;
}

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
  // Every job prints with all inks: the module then picks C M Y K (or
  // C M Y K k) for colour and, for monochrome, K alone where the media has
  // a black-only row and the colour row elsewhere.
  host::SettingsRequest asked;
  asked.named.mediaCode = request.mediaCode;
  asked.named.quality = HostQualityOf(request.quality);
  asked.named.colorMode = request.monochrome ? host::ColorMode::Monochrome : host::ColorMode::Color;
  asked.named.inks = host::InkChoice::All;
  asked.named.rasterWidth = 1;
  asked.firmness.quality = request.qualityFirmness;
  asked.firmness.colorMode = request.colourFirmness;
  std::optional<host::SettingsChoice> chosen = host::ChooseSettings(request.family, asked, error);
  if (!chosen) return std::nullopt;
  if (chosen->printed.quality == host::Quality::Photo) {
    // Only for a media that had photo quality alone, which no family has.
    *error = "media code " + std::to_string(request.mediaCode) +
             " prints only at photo quality, which the printer does not offer";
    return std::nullopt;
  }
  ModeChoice choice;
  choice.settings = chosen->resolved.job;
  choice.settings.rasterWidth = 0;
  choice.mode = chosen->resolved.mode;
  for (const JobQuality quality : {JobQuality::Draft, JobQuality::Normal, JobQuality::High}) {
    if (HostQualityOf(quality) == chosen->printed.quality) choice.quality = quality;
  }
  choice.qualityReplaced = choice.quality != request.quality;
  choice.blackOnly = choice.mode.sourcePlaneCount == 1 && choice.mode.planes[0].ink == host::Ink::K;
  choice.monochrome = chosen->resolved.monochrome;
  choice.warning = chosen->warning;
  return choice;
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
