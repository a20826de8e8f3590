// SPDX-License-Identifier: Apache-2.0
// sRGB's tone curve tables, sampled from Little CMS's own sRGB curve.
#include "host/srgb_tables.h"

#include <lcms2.h>

#include <cmath>

namespace corvane::host {
namespace {

uint16_t ToSixteenBits(double value) {
  if (!(value > 0)) return 0;
  if (value >= 1) return 65535;
  return static_cast<uint16_t>(std::lround(value * 65535.0));
}

// sRGB's curves by their formula, for when lcms cannot make its curve
// objects (out of memory).
double DecodeByFormula(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double EncodeByFormula(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

double Evaluate(cmsToneCurve* curve, double (*formula)(double), double x) {
  if (!curve) return formula(x);
  return cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(x));
}

SrgbTables MakeSrgbTables() {
  SrgbTables tables;
  const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  // Type 4 is sRGB's curve, type -4 its inverse.
  cmsToneCurve* decode = cmsBuildParametricToneCurve(nullptr, 4, parameters);
  cmsToneCurve* encode = cmsBuildParametricToneCurve(nullptr, -4, parameters);
  for (int v = 0; v < 256; ++v)
    tables.linearOf8[static_cast<size_t>(v)] =
        ToSixteenBits(Evaluate(decode, DecodeByFormula, v / 255.0));
  for (int i = 0; i <= CurveTable::kIntervals; ++i) {
    const double x = static_cast<double>(i) / CurveTable::kIntervals;
    tables.linearOf16.points[static_cast<size_t>(i)] =
        ToSixteenBits(Evaluate(decode, DecodeByFormula, x));
    tables.encodedOfLinear.points[static_cast<size_t>(i)] =
        ToSixteenBits(Evaluate(encode, EncodeByFormula, x));
  }
  if (decode) cmsFreeToneCurve(decode);
  if (encode) cmsFreeToneCurve(encode);
  return tables;
}

}  // namespace

const SrgbTables& Srgb() {
  static const SrgbTables tables = MakeSrgbTables();
  return tables;
}

}  // namespace corvane::host
