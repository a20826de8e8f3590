// SPDX-License-Identifier: Apache-2.0
// --preview: the written stream read back by the team's decoder, each page
// drawn as the printer lays its inks down, one PNG per page: every plane at
// its mode's number of tone levels, and in the split mode each ink from the
// pair of planes the printer receives for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/host/print_modes.h"
#include "corvane/stream_decoder.h"

namespace corvane::print {

struct PreviewResult {
  std::string error;  // empty on success
  std::vector<std::string> files;
};

// Decodes the stream and writes PREFIX-N.png for each page N from 1;
// expectPages pages must be found.
PreviewResult WritePreviews(const std::vector<uint8_t>& stream, const host::PrintMode& mode,
                            const std::string& prefix, int expectPages);

}  // namespace corvane::print
