// SPDX-License-Identifier: Apache-2.0
// ICC profiles of our own, made with Little CMS, for documents and images
// that carry a profile other than sRGB's.
#pragma once

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvane::print::testing {

inline std::vector<uint8_t> SavedProfile(cmsHPROFILE profile) {
  std::vector<uint8_t> bytes;
  cmsUInt32Number size = 0;
  if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
  }
  if (profile) cmsCloseProfile(profile);
  return bytes;
}

// A wide-gamut RGB: other primaries than sRGB's and a plain 2.2 gamma, so
// that its colours move on the way to sRGB.
inline std::vector<uint8_t> WideRgbProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  return SavedProfile(profile);
}

// A CMYK output profile of the simplest kind: each ink darkens its channel
// of a light that the black darkens in all three, taken as sRGB.
inline std::vector<uint8_t> SimpleCmykProfile() {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab =
      cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  // Stored as curves, a table and curves, the form a CMYK-to-Lab table takes.
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, 5, 4, 3, nullptr);
  cmsStageSampleCLut16bit(
      table,
      [](const cmsUInt16Number in[], cmsUInt16Number out[], void* transform) -> cmsInt32Number {
        const double light = 1.0 - in[3] / 65535.0;
        const double rgb[3] = {(1 - in[0] / 65535.0) * light, (1 - in[1] / 65535.0) * light,
                               (1 - in[2] / 65535.0) * light};
        cmsCIELab colour;
        cmsDoTransform(transform, rgb, &colour, 1);
        cmsFloat2LabEncoded(out, &colour);
        return 1;
      },
      toLab, 0);
  cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Corvane test CMYK");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsPipelineFree(pipeline);
  cmsDeleteTransform(toLab);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return SavedProfile(profile);
}

// A CMYK printer profile: from Lab, each colour ink by how far the colour
// leans away from it and the black by the darkness, and for the
// colorimetric intents every ink a quarter stronger, so that which intent a
// job takes (and whether it takes the profile at all) shows in the inks.
inline std::vector<uint8_t> CmykPrinterProfile() {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 2.1);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  const auto fromLab = [](double stronger) {
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 4);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 3, 4, nullptr);
    cmsStageSampleCLut16bit(
        table,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
          const double gain = *static_cast<const double*>(cargo);
          cmsCIELab lab;
          cmsLabEncoded2Float(&lab, in);
          const double lean[3] = {lab.a / 128.0 + lab.b / 256.0, -lab.a / 128.0 + lab.b / 256.0,
                                  -lab.b / 128.0};
          const double dark = 1.0 - lab.L / 100.0;
          for (int i = 0; i < 3; ++i)
            out[i] = static_cast<cmsUInt16Number>(std::clamp(-lean[i] * gain, 0.0, 1.0) * 65535);
          out[3] = static_cast<cmsUInt16Number>(std::clamp(dark * gain, 0.0, 1.0) * 65535);
          return 1;
        },
        const_cast<double*>(&stronger), 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    return pipeline;
  };
  cmsPipeline* perceptual = fromLab(1.0);
  cmsPipeline* colorimetric = fromLab(1.25);
  cmsWriteTag(profile, cmsSigBToA0Tag, perceptual);
  cmsWriteTag(profile, cmsSigBToA1Tag, colorimetric);
  cmsWriteTag(profile, cmsSigBToA2Tag, perceptual);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipelineFree(perceptual);
  cmsPipelineFree(colorimetric);
  return SavedProfile(profile);
}

}  // namespace corvane::print::testing
