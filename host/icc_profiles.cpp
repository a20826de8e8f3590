// SPDX-License-Identifier: Apache-2.0
// Little CMS for the separation: our own context and its error messages,
// profiles from memory and files, and line transforms.
#include "host/icc_profiles.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace corvane::host::icc {
namespace {

constexpr size_t kLargestProfile = size_t{64} << 20;  // 64 MB

// sRGB's tone curve as lcms's parametric curve type 4.
cmsToneCurve* SrgbToneCurve(cmsContext context) {
  // In the order lcms reads them, g, a, b, c, d: from d upwards y = (a * x + b) ^ g, below it y =
  // c * x. Input 1 gives (1 / 1.055 + 0.055 / 1.055) ^ 2.4 = 1, so full scale stays full scale.
  const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return cmsBuildParametricToneCurve(context, 4, parameters);
}

}  // namespace

Context::Context() {
  // The context carries this object's address as user data, which is how the static OnError finds
  // its way back; the object must therefore stay where it was built.
  context_ = cmsCreateContext(nullptr, this);
  if (context_) cmsSetLogErrorHandlerTHR(context_, &Context::OnError);
}

Context::~Context() {
  // Profiles and transforms made in this context still refer to it, so they must be closed before
  // it goes.
  if (context_) cmsDeleteContext(context_);
}

void Context::OnError(cmsContext context, cmsUInt32Number, const char* text) {
  auto* self = static_cast<Context*>(cmsGetContextUserData(context));
  // Each message replaces the one before, so after several reports in one call only the last is
  // left.
  if (self && text) self->lastError_ = text;
}

std::string Context::TakeError() {
  std::string error;
  error.swap(lastError_);
  return error;
}

Profile ProfileFromMemory(Context& context, const std::vector<uint8_t>& bytes, std::string* error) {
  // Drops any message left by an earlier call, so that one found after a failure belongs to this
  // open. error is written without a check on every failure and must not be null.
  context.TakeError();
  // lcms takes the size as 32 bits; without this bound the cast below would cut a larger size
  // short.
  if (bytes.size() > UINT32_MAX) {
    *error = "the profile is larger than any ICC profile can be";
    return nullptr;
  }
  Profile profile(cmsOpenProfileFromMemTHR(context.get(), bytes.data(),
                                           static_cast<cmsUInt32Number>(bytes.size())));
  if (!profile) {
    const std::string why = context.TakeError();
    *error = why.empty() ? "it is not an ICC profile" : why;
  }
  return profile;
}

Profile ProfileFromFile(Context& context, const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = std::strerror(errno);
    return nullptr;
  }
  // Read in pieces up to a bound no profile reaches, so that a device file
  // named by mistake cannot take all memory.
  std::vector<uint8_t> bytes;
  char piece[65536];
  while (file) {
    file.read(piece, sizeof piece);
    // The last read usually comes up short and fails the stream, yet its bytes count: a file of
    // 70000 bytes arrives as 65536 and then 4464.
    bytes.insert(bytes.end(), piece, piece + file.gcount());
    if (bytes.size() > kLargestProfile) {
      *error = "it is larger than 64 MB, which no ICC profile is";
      return nullptr;
    }
  }
  // Reaching the end sets only the eof and fail bits; the bad bit means a real read error.
  if (file.bad()) {
    *error = "it could not be read to the end";
    return nullptr;
  }
  // bytes ends with this function; lcms keeps its own copy of a block opened for reading.
  return ProfileFromMemory(context, bytes, error);
}

Profile SrgbProfile(Context& context) {
  return Profile(cmsCreate_sRGBProfileTHR(context.get()));
}

Profile SgrayProfile(Context& context) {
  cmsToneCurve* curve = SrgbToneCurve(context.get());
  if (!curve) return nullptr;
  cmsCIExyY d65;
  cmsWhitePointFromTemp(&d65, 6504);
  Profile profile(cmsCreateGrayProfileTHR(context.get(), &d65, curve));
  // The profile holds its own copy of the curve, so this one is freed whether or not the profile
  // was made.
  cmsFreeToneCurve(curve);
  return profile;
}

std::string ColourSpaceName(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSigRgbData:
      return "RGB";
    case cmsSigCmykData:
      return "CMYK";
    case cmsSigGrayData:
      return "Gray";
    default:
      break;
  }
  // A signature is four characters, the first in the top byte, padded with spaces: 0x4C616220
  // gives "Lab " and, once trimmed, "Lab".
  const auto value = static_cast<uint32_t>(space);
  std::string letters;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((value >> shift) & 0xFF);
    letters += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  while (!letters.empty() && letters.back() == ' ')
    letters.pop_back();
  return letters;
}

cmsUInt32Number PixelTypeOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::Gray8:
      return TYPE_GRAY_8;
    case PixelFormat::Gray16:
      return TYPE_GRAY_16;
    case PixelFormat::Rgb8:
      return TYPE_RGB_8;
    case PixelFormat::Rgb16:
      return TYPE_RGB_16;
    case PixelFormat::Cmyk8:
      return TYPE_CMYK_8;
    case PixelFormat::Cmyk16:
      return TYPE_CMYK_16;
  }
  return 0;
}

Transform MakeTransform(Context& context, const Profile& from, cmsUInt32Number fromType,
                        const Profile& to, cmsUInt32Number toType, RenderingIntent intent,
                        std::string* error) {
  cmsUInt32Number lcmsIntent = INTENT_PERCEPTUAL;
  const cmsUInt32Number flags = cmsFLAGS_NOCACHE;
  switch (intent) {
    case RenderingIntent::Perceptual:
      lcmsIntent = INTENT_PERCEPTUAL;
      break;
    case RenderingIntent::RelativeColorimetric:
      lcmsIntent = INTENT_RELATIVE_COLORIMETRIC;
      break;
    case RenderingIntent::Saturation:
      lcmsIntent = INTENT_SATURATION;
      break;
    case RenderingIntent::Absolute:
      lcmsIntent = INTENT_ABSOLUTE_COLORIMETRIC;
      break;
  }
  context.TakeError();
  Transform transform(cmsCreateTransformTHR(context.get(), from.get(), fromType, to.get(), toType,
                                            lcmsIntent, flags));
  if (!transform) {
    const std::string why = context.TakeError();
    *error = why.empty() ? "Little CMS cannot join the two profiles" : why;
  }
  return transform;
}

}  // namespace corvane::host::icc
