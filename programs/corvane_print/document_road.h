// SPDX-License-Identifier: Apache-2.0
// Which road a document takes through Ghostscript: the pixel format it is
// rendered to for a job, and the way back to RGB when Ghostscript cannot
// render it in CMYK.
//
//   monochrome jobs (and the K-only mode)  Gray: the document's grey as it is;
//   colour jobs                            CMYK: the document's own CMYK
//                                          arrives unchanged, and RGB and grey
//                                          become CMYK with every neutral on
//                                          black ink alone (other colours by
//                                          Ghostscript's black generation);
//   colour jobs with a printer profile     RGB: the colours go through the
//                                          profile (CMYK rendered as it stands
//                                          would pass it by);
//   a colour document that Ghostscript     RGB, said once: its CMYK is then
//   cannot render in CMYK                  converted by Ghostscript.
#pragma once

#include <memory>
#include <string>

#include "page_source.h"

namespace corvane::print {

// The format Ghostscript renders documents to for a job that prints in
// colour or in black only, with or without a printer profile (--icc).
host::PixelFormat DocumentFormatFor(bool monochrome, bool printerProfile);

// Starts Ghostscript on the document in the request's format. A CMYK
// rendering that fails before its first page is tried again in RGB, with a
// warning; what fails in RGB too is reported as Ghostscript's failure. The
// descriptor of a document without a name of its own is passed on as
// OpenGhostscriptSource takes it, and must stay open as long as the source.
std::unique_ptr<PageSource> OpenDocumentSource(const std::string& path, InputKind kind,
                                               const RenderRequest& request, SourceFailure* failure,
                                               int descriptor = -1,
                                               const char* descriptorPath = nullptr);

}  // namespace corvane::print
