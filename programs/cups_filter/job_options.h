// SPDX-License-Identifier: Apache-2.0
// What a job asks for, from its options string, the PPD's defaults and the
// page header, in the names IPP and our PPD files use.
//
// Every option comes from outside the filter, so each value is checked
// against the short list the option takes; an option the filter does not
// know is left to others.
//
// A job's settings are taken by the host library's one rule
// (corvane/host/settings_choice.h): what the page is, then the choices, then
// the queue's defaults. Here that means:
//   - the page: a grey raster prints in monochrome;
//   - the choices: the job's options, a PPD keyword (ColorModel=Gray) over
//     an IPP name (print-color-mode), and below them the MediaType and PWG
//     PrintQuality of the page header;
//   - the defaults: the PPD's marked defaults, which cupsd keeps as the
//     queue's defaults in the PPD it gives the filter.
// cupsd adds options of its own to every job, which look like choices: the
// queue's print-color-mode default whether or not the job gave ColorModel,
// print-quality=4 for a cupsPrintQuality it has no number for (Photo), and
// the PPD keywords of its presets for the job's print-color-mode and
// print-quality, but never over a keyword the job gave. So a keyword is
// the user's (or agrees with the IPP value it was made from) and beats the
// IPP name; and a value equal to the queue's default counts as the default
// (host::LayeredRequest), so cupsd's copy of it never outweighs a choice.
#pragma once

#include <cups/raster.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/host/halftone.h"
#include "corvane/host/print_modes.h"
#include "corvane/host/separation.h"
#include "corvane/host/settings.h"
#include "corvane/host/settings_choice.h"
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

// Whether the name is one of our PPD's option keywords (ColorModel ...)
// rather than an IPP name (print-color-mode ...); the PPD defaults the
// filter reads are those of these options.
bool IsPpdKeyword(std::string_view name);

// The name=value pairs of a CUPS options string, in order, as libcups
// reads it (values quoted with ' or ", a backslash escaping the next
// character, {...} collections kept whole; a name alone is "true"), but
// every one kept.
std::vector<std::pair<std::string, std::string>> SplitOptions(std::string_view text);

// Applies every option of a CUPS options string ("a=b c='d e'"): the IPP
// names first, the PPD keywords over them, whatever their order.
bool ApplyOptionsString(const char* options, JobRequest* request, OptionMessages* messages);

// What a page header says about the settings: the media (MediaType by name,
// else a non-zero cupsMediaType code), the print quality of PWG raster
// (PrintQuality 3, 4 or 5), and monochrome for a grey page (one colour).
JobRequest RequestFromHeader(const cups_page_header2_t& header, const RasterLayout& layout);

// The later request's settings over the earlier one's.
JobRequest Overlay(const JobRequest& below, const JobRequest& above);

// The request of one page by the rule above, from the PPD's defaults, the
// page header's request and the job's options, for one family and raster
// width; a media code the family does not know becomes plain paper with a
// note.
host::SettingsRequest SettingsRequestFor(const JobRequest& ppdDefaults, const JobRequest& header,
                                         const JobRequest& options, host::Family family,
                                         int rasterWidth, OptionMessages* messages);

// The named settings of a request for one family and raster width: unset
// fields take the host's defaults; a media code the family does not know
// becomes plain paper with a note.
host::NamedSettings NamedSettingsFor(const JobRequest& request, host::Family family,
                                     int rasterWidth, OptionMessages* messages);

}  // namespace corvane::cups
