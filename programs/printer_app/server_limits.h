// SPDX-License-Identifier: Apache-2.0
// The limits a server puts on what submitters send, their defaults, and the
// option values that set them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::printer_app {

// The largest document a job may send (max-document-size).
inline constexpr uint64_t kDefaultMaxDocumentBytes = 512ull << 20;
// The longest Ghostscript may render one copy of a document, in seconds
// of wall time (job-time-limit); its processor time is held to the same.
inline constexpr int kDefaultJobSeconds = 600;

// "1048576", "512K", "100M", "2G" (powers of 1024). Nothing for zero, a
// bad number or one beyond 2^50.
std::optional<uint64_t> ParseByteSize(std::string_view text);

// Whole seconds from 1 to a week; nothing otherwise.
std::optional<int> ParseSeconds(std::string_view text);

}  // namespace corvane::printer_app
