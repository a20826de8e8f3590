// SPDX-License-Identifier: Apache-2.0
// Previews from the decoded stream, in the levels of the job's mode.
#include "stream_preview.h"

#include "corvane/host/preview_levels.h"
#include "corvane/png_preview.h"

namespace corvane::print {

// Decodes the whole stream in memory, checks its page count, and only then writes the pages as PNG
// files in order. The first failure ends the work with its reason in error; files written before
// it stay on disk and remain listed in the result.
PreviewResult WritePreviews(const std::vector<uint8_t>& stream, const host::PrintMode& mode,
                            const std::string& prefix, int expectPages) {
  PreviewResult result;
  decode::DecodeOptions options;
  // Caps the decoder's total at 4 GiB; the 64-bit operand keeps the shift from overflowing.
  options.maxTotalBytes = uint64_t{4} << 30;
  const decode::DecodeResult decoded = decode::DecodeStream(stream.data(), stream.size(), options);
  if (!decoded.ok) {
    result.error = "the written stream does not decode (at byte " +
                   std::to_string(decoded.errorOffset) + ": " + decoded.error + ")";
    return result;
  }
  if (static_cast<int>(decoded.pages.size()) != expectPages) {
    result.error = "the written stream holds " + std::to_string(decoded.pages.size()) +
                   " pages, not the " + std::to_string(expectPages) + " printed";
    return result;
  }
  const decode::PreviewInks inks = host::PreviewInksOf(mode);
  for (size_t page = 0; page < decoded.pages.size(); ++page) {
    // Pages are indexed from 0 but named from 1, so prefix "out" gives out-1.png first.
    const std::string path = prefix + "-" + std::to_string(page + 1) + ".png";
    const std::string error = decode::WritePagePng(decoded.pages[page], inks, path);
    if (!error.empty()) {
      result.error = "cannot write the preview " + path + ": " + error;
      return result;
    }
    result.files.push_back(path);
  }
  return result;
}

}  // namespace corvane::print
