// SPDX-License-Identifier: Apache-2.0
// Messages in the form CUPS reads from a filter's standard error.
#pragma once

#include <string>
#include <string_view>

namespace corvane::cups {

// "LEVEL: text\n" for every line of text. Control characters, which could
// forge a message of another level from text a job supplied, become '?'.
std::string FormatFilterMessage(std::string_view level, std::string_view text);

}  // namespace corvane::cups
