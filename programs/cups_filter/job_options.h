// SPDX-License-Identifier: Apache-2.0
// What a job asks for, from its options string, the PPD's defaults and the
// page header, in the names IPP and our PPD files use.
//
// Every option comes from outside the filter, so each value is checked
// against the short list the option takes; an option the filter does not
// know is left to others. Options are read in layers: the PPD's defaults,
// then what each page header says, then the job's own options, each layer
// overriding the one before.
#pragma once

#include <cups/raster.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/host/halftone.h"
#include "corvane/host/print_modes.h"
#include "corvane/host/separation.h"
#include "corvane/host/settings.h"
#include "cups_filter/raster_header_check.h"

namespace corvane::cups {

struct JobRequest {
  std::optional<host::Quality> quality;
  std::optional<host::ColorMode> colorMode;
  std::optional<host::InkChoice> inks;
  std::optional<int> mediaCode;
  std::optional<int> selectorA;
  std::optional<int> selectorB;
  std::optional<host::HalftoneMethod> halftone;
  std::optional<host::ColourCorrection> correction;
  std::optional<host::Family> family;
};

// Messages for the job's log: notes are worth a line of INFO; an error
// ends the job.
struct OptionMessages {
  std::vector<std::string> notes;
  std::string error;
};

// Applies one option, by its IPP name or PPD keyword:
//   print-quality (3, 4, 5, draft, normal, high), cupsPrintQuality
//   (Draft, Normal, High, Photo); print-color-mode (color, monochrome, auto
//   ...), ColorModel (RGB, Gray ...); media-type, MediaType (PWG names);
//   corvane-inks, corvaneInks (color, black, all); corvane-selector-a,
//   corvaneSelectorA (0, 1); corvane-selector-b, corvaneSelectorB (0, 1, 2);
//   corvane-halftone, corvaneHalftone (diffusion, ordered);
//   corvane-color-correction, corvaneColorCorrection (normal, raw);
//   corvane-family (a, b).
// An unknown media type becomes plain paper (code 0) with a note. A known
// option with a value it does not take sets messages->error and returns
// false; an option of another name is ignored and returns true.
bool ApplyJobOption(std::string_view name, std::string_view value, JobRequest* request,
                    OptionMessages* messages);

// Applies every option of a CUPS options string ("a=b c='d e'").
bool ApplyOptionsString(const char* options, JobRequest* request, OptionMessages* messages);

// What a page header says about the settings: the media (MediaType by name,
// else a non-zero cupsMediaType code), the print quality of PWG raster
// (PrintQuality 3, 4 or 5), and the colour mode its colour space implies.
JobRequest RequestFromHeader(const cups_page_header2_t& header, const RasterLayout& layout);

// The later request's settings over the earlier one's.
JobRequest Overlay(const JobRequest& below, const JobRequest& above);

// The named settings of a request for one family and raster width: unset
// fields take the host's defaults; a media code the family does not know
// becomes plain paper with a note.
host::NamedSettings NamedSettingsFor(const JobRequest& request, host::Family family,
                                     int rasterWidth, OptionMessages* messages);

}  // namespace corvane::cups
