// SPDX-License-Identifier: Apache-2.0
// The settings a printer's PPD file gives a job: its family and the
// defaults of our options.
//
// CUPS names the printer's PPD in the PPD environment variable. The filter
// reads only two kinds of line from it, "*corvaneFamily:" and
// "*Default<Option>:" for the options it knows, so a PPD from elsewhere can
// add nothing else. The file is read with a size limit.
#pragma once

#include <string>
#include <string_view>

#include "cups_filter/job_options.h"

namespace corvane::cups {

inline constexpr size_t kMaxPpdBytes = 4u << 20;

// Reads PPD text. Returns false with messages->error when a known line has
// a value the filter does not take.
bool ReadPpdText(std::string_view text, JobRequest* request, OptionMessages* messages);

// Reads the PPD file at path. False with messages->error when it cannot be
// read, is larger than kMaxPpdBytes, or has a value the filter does not take.
bool ReadPpdFile(const std::string& path, JobRequest* request, OptionMessages* messages);

}  // namespace corvane::cups
