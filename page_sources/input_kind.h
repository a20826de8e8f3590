// SPDX-License-Identifier: Apache-2.0
// Describing inputs that no page source reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "page_source.h"

namespace corvane::print {

// What the first bytes of an unread input look like, for the refusal:
// "it is empty", "it looks like a GIF image; it starts with ...".
std::string DescribeUnreadInput(const uint8_t* bytes, size_t size);

}  // namespace corvane::print
