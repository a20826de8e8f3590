// SPDX-License-Identifier: Apache-2.0
// Documents rendered by Ghostscript: PDF, PostScript and EPS pages read from
// its pipe as they are rendered.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "page_source.h"

namespace corvane::print {

// The argument vector Ghostscript is started with (the program first): a
// generic raster device at the page's size and resolution, writing to its
// standard output, the pages to render when pageList is not empty
// ("1,3,5"), and the document last, as a path that cannot be taken for an
// option.
std::vector<std::string> GhostscriptArguments(const std::string& path, InputKind kind,
                                              const RenderRequest& request,
                                              const std::string& pageList = {});

// Starts Ghostscript on the document: for a PDF of several pages, named
// by its path, up to request.documentProcesses processes, one per lane of
// the source, else one. Nothing, with *failure set (exit code 4), when it
// cannot be started or the request names a format it does not render to.
// A document without a name of its own (a spooled copy) is given as its
// open descriptor, which one Ghostscript reads as descriptorPath
// ("/dev/fd/3"); path then only names it in messages.
std::unique_ptr<PageSource> OpenGhostscriptSource(const std::string& path, InputKind kind,
                                                  const RenderRequest& request,
                                                  SourceFailure* failure, int descriptor = -1,
                                                  const char* descriptorPath = nullptr);

// The lines of Ghostscript's messages worth showing when it fails: its
// error lines and the last lines, each shortened.
std::string GhostscriptMessagesWorthShowing(const std::string& messages);

}  // namespace corvane::print
