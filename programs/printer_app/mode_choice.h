// SPDX-License-Identifier: Apache-2.0
// Which print mode a job gets.
//
// An IPP job asks for a media type, a print quality and colour or
// monochrome; the module prints a combination only when its print-mode table
// has a row for it. ChooseMode turns the request into the module's settings
// by the host library's one rule (corvane/host/settings_choice.h), as the
// CUPS filter and corvane-print do: a grey page prints in monochrome, then
// what the job asked for, then the printer's defaults. Not every media
// offers every quality (photographic media has no draft mode, some special
// media print at high quality only), so a quality the media lacks is
// replaced by the nearest one it has, better quality first, and the choice
// says so. Monochrome prints with the black ink alone where the media has
// such a mode, and elsewhere in the media's colour mode with its grey sent
// to the black ink only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvane/host/print_modes.h"
#include "corvane/host/settings_choice.h"
#include "corvane/output.h"

namespace corvane::printer_app {

enum class JobQuality : uint8_t { Draft, Normal, High };

struct ModeRequest {
  host::Family family = host::Family::A;
  int16_t mediaCode = 0;
  JobQuality quality = JobQuality::Normal;
  bool monochrome = false;
  // Whether the job asked for its quality and colour mode (Chosen), the
  // printer's defaults gave them (Default), or, for monochrome, the page is
  // grey (Fixed).
  host::Firmness qualityFirmness = host::Firmness::Chosen;
  host::Firmness colourFirmness = host::Firmness::Chosen;
};

struct ModeChoice {
  // The six keyed fields filled in; rasterWidth is set per page.
  JobSettings settings{};
  host::PrintMode mode;
  JobQuality quality = JobQuality::Normal;  // the quality printed
  bool qualityReplaced = false;             // the asked quality is not offered on the media
  bool blackOnly = false;                   // printed with K alone
  // A monochrome job: its grey goes to the black ink only, even in a
  // colour mode (pass it on as ColourOptions::monochrome).
  bool monochrome = false;
  // Empty when the job prints as asked; else what was asked and what is
  // printed instead.
  std::string warning;
};

// The module's quality value of a job quality: 15, 10 or 5.
int16_t QualityValueOf(JobQuality quality);

// The mode for the request, or nothing with *error set when the build does
// not know the media code.
std::optional<ModeChoice> ChooseMode(const ModeRequest& request, std::string* error);

// "C M Y K" for a mode's source planes.
std::string InkListOf(const host::PrintMode& mode);

}  // namespace corvane::printer_app
