// SPDX-License-Identifier: Apache-2.0
// Previews from the decoded stream.
#include "stream_preview.h"

#include "corvane/png_preview.h"

namespace corvane::print {

decode::Ink DecodedInkOf(host::Ink ink) {
  switch (ink) {
    case host::Ink::C:
      return decode::Ink::C;
    case host::Ink::M:
      return decode::Ink::M;
    case host::Ink::Y:
      return decode::Ink::Y;
    case host::Ink::K:
      return decode::Ink::K;
    case host::Ink::k:
      return decode::Ink::k;
  }
  return decode::Ink::K;
}

decode::PixelDepths DepthsOf(const host::PrintMode& mode) {
  decode::PixelDepths depths;
  if (mode.outputPlaneCount != mode.sourcePlaneCount) {
    // The split mode sends every plane, first and second set, at 4 bits.
    depths.all = 4;
    return depths;
  }
  for (int p = 0; p < mode.sourcePlaneCount; ++p) {
    const host::PlaneFormat& plane = mode.planes[static_cast<size_t>(p)];
    depths.Set(DecodedInkOf(plane.ink), plane.bitsPerPixel);
  }
  return depths;
}

PreviewResult WritePreviews(const std::vector<uint8_t>& stream, const host::PrintMode& mode,
                            const std::string& prefix, int expectPages) {
  PreviewResult result;
  decode::DecodeOptions options;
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
  const decode::PixelDepths depths = DepthsOf(mode);
  for (size_t page = 0; page < decoded.pages.size(); ++page) {
    const std::string path = prefix + "-" + std::to_string(page + 1) + ".png";
    const std::string error = decode::WritePagePng(decoded.pages[page], depths, path);
    if (!error.empty()) {
      result.error = "cannot write the preview " + path + ": " + error;
      return result;
    }
    result.files.push_back(path);
  }
  return result;
}

}  // namespace corvane::print
