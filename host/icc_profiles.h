// SPDX-License-Identifier: Apache-2.0
// Little CMS as the separation uses it: a context that keeps lcms's last
// error message, profiles read from memory or a file, and line transforms.
// The handles close themselves.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/host/separation.h"

namespace corvane::host::icc {

// An lcms context of our own, so lcms's error messages reach our errors.
class Context {
 public:
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  cmsContext get() const { return context_; }
  // What lcms reported last ("" when nothing), and forgets it.
  std::string TakeError();

 private:
  static void OnError(cmsContext context, cmsUInt32Number code, const char* text);
  cmsContext context_ = nullptr;
  std::string lastError_;
};

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

// A profile held in memory (from an image file). Nothing, with *error set,
// when lcms cannot read it.
Profile ProfileFromMemory(Context& context, const std::vector<uint8_t>& bytes, std::string* error);
// A profile read from a file. Nothing, with *error set, when the file cannot
// be read or is not a profile.
Profile ProfileFromFile(Context& context, const std::string& path, std::string* error);
// sRGB, and the grey with sRGB's tone curve and white that Gray pixels are in.
Profile SrgbProfile(Context& context);
Profile SgrayProfile(Context& context);

// "RGB", "CMYK", "Gray" or the signature's letters.
std::string ColourSpaceName(cmsColorSpaceSignature space);

// The lcms pixel type of a pixel format, and of 16-bit Gray, RGB and CMYK.
cmsUInt32Number PixelTypeOf(PixelFormat format);

// A transform safe to run on several threads at once (no pixel cache).
// Nothing, with *error set, when lcms cannot join the two profiles.
Transform MakeTransform(Context& context, const Profile& from, cmsUInt32Number fromType,
                        const Profile& to, cmsUInt32Number toType, RenderingIntent intent,
                        std::string* error);

}  // namespace corvane::host::icc
