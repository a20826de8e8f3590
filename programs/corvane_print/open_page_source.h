// SPDX-License-Identifier: Apache-2.0
// corvane-print's inputs: a document for Ghostscript, an image for its
// reader, told apart by their first bytes.
#pragma once

#include <memory>
#include <string>

#include "page_source.h"

namespace corvane::print {

// Opens one input file (or "-" for standard input). Nothing, with *failure
// set, when it cannot be opened or is not a kind we read.
std::unique_ptr<PageSource> OpenPageSource(const std::string& path, const RenderRequest& request,
                                           SourceFailure* failure);

}  // namespace corvane::print
