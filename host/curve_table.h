// SPDX-License-Identifier: Apache-2.0
// A tone curve as the separation applies it: 17 points written as data,
// expanded at compile time into a table of 4097 points, read with linear
// interpolation between them.
//
// The written points are the curve at every sixteenth of the scale, in
// tenths of a percent. The expansion draws a monotone cubic through them
// (Fritsch-Butland slopes), so a curve whose points never fall never falls
// between them either, and it passes exactly through 0 and full scale.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane::host {

// A curve's written form: the value at 0, 1/16, ... 16/16, in 0 .. 1000.
using CurvePoints = std::array<uint16_t, 17>;

struct CurveTable {
  static constexpr int kIntervals = 4096;
  // points[i] is the curve at i / 4096 of full scale, 0 .. 65535.
  std::array<uint16_t, kIntervals + 1> points{};

  // The curve at v (0 .. 65535, full scale 65535).
  constexpr uint16_t operator()(uint32_t v) const {
    // v * 65537 spreads 0 .. 65535 exactly over 0 .. 2^32 - 1: the top 12
    // bits pick the interval, the next 16 the place inside it.
    const uint32_t t = v * 65537u;
    const uint32_t index = t >> 20;
    const uint32_t fraction = (t >> 4) & 0xFFFFu;
    const uint32_t low = points[index];
    const uint32_t high = points[index + 1];
    if (high >= low) return static_cast<uint16_t>(low + (((high - low) * fraction + 32768u) >> 16));
    return static_cast<uint16_t>(low - (((low - high) * fraction + 32768u) >> 16));
  }
};

// Whether the written points never fall and stay within 0 .. 1000.
constexpr bool CurvePointsRise(const CurvePoints& written) {
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] > 1000) return false;
    if (i > 0 && written[i] < written[i - 1]) return false;
  }
  return true;
}

// The table of a written curve.
constexpr CurveTable ExpandCurve(const CurvePoints& written) {
  constexpr int kSegments = 16;
  double value[kSegments + 1] = {};
  for (int i = 0; i <= kSegments; ++i)
    value[i] = written[static_cast<size_t>(i)] / 1000.0;
  // Slopes per segment, then per point: the harmonic mean of the segments
  // beside it, zero at a turn or a flat, which keeps the cubic monotone.
  double secant[kSegments] = {};
  for (int i = 0; i < kSegments; ++i)
    secant[i] = value[i + 1] - value[i];
  double slope[kSegments + 1] = {};
  slope[0] = secant[0];
  slope[kSegments] = secant[kSegments - 1];
  for (int i = 1; i < kSegments; ++i) {
    const double a = secant[i - 1];
    const double b = secant[i];
    slope[i] = (a * b > 0) ? 2 * a * b / (a + b) : 0;
  }
  CurveTable table;
  for (int i = 0; i <= CurveTable::kIntervals; ++i) {
    const double x = static_cast<double>(i) * kSegments / CurveTable::kIntervals;
    int s = static_cast<int>(x);
    if (s >= kSegments) s = kSegments - 1;
    const double t = x - s;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double y = (2 * t3 - 3 * t2 + 1) * value[s] + (t3 - 2 * t2 + t) * slope[s] +
                     (-2 * t3 + 3 * t2) * value[s + 1] + (t3 - t2) * slope[s + 1];
    double scaled = y * 65535.0 + 0.5;
    if (scaled < 0) scaled = 0;
    if (scaled > 65535) scaled = 65535;
    table.points[static_cast<size_t>(i)] = static_cast<uint16_t>(scaled);
  }
  return table;
}

// The table of the monotone cubic through count points (x[i], y[i]) on
// 0 .. 1, x rising from 0 to 1 and y never falling (a user's tone curve):
// the same Fritsch-Butland slopes, weighted for unequal spacing.
inline CurveTable ExpandPoints(const double* x, const double* y, size_t count) {
  std::array<double, 512> secant{}, slope{};
  const size_t n = count - 1;  // segments, at most 511
  for (size_t i = 0; i < n; ++i)
    secant[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
  slope[0] = secant[0];
  slope[n] = secant[n - 1];
  for (size_t i = 1; i < n; ++i) {
    const double a = secant[i - 1], b = secant[i];
    const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
    slope[i] = (a * b > 0) ? 3 * (h0 + h1) / ((2 * h1 + h0) / a + (h1 + 2 * h0) / b) : 0;
  }
  CurveTable table;
  size_t s = 0;
  for (int i = 0; i <= CurveTable::kIntervals; ++i) {
    const double v = static_cast<double>(i) / CurveTable::kIntervals;
    while (s + 1 < n && v > x[s + 1])
      ++s;
    const double h = x[s + 1] - x[s];
    const double t = (v - x[s]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double value = (2 * t3 - 3 * t2 + 1) * y[s] + (t3 - 2 * t2 + t) * h * slope[s] +
                         (-2 * t3 + 3 * t2) * y[s + 1] + (t3 - t2) * h * slope[s + 1];
    double scaled = value * 65535.0 + 0.5;
    if (scaled < 0) scaled = 0;
    if (scaled > 65535) scaled = 65535;
    // The cubic never falls; rounding at a point must not make it seem to.
    const auto point = static_cast<uint16_t>(scaled);
    table.points[static_cast<size_t>(i)] =
        i > 0 ? std::max(point, table.points[static_cast<size_t>(i - 1)]) : point;
  }
  return table;
}

// The table of outer(inner(v)), sampled at the table's points.
inline CurveTable ComposeCurves(const CurveTable& outer, const CurveTable& inner) {
  CurveTable table;
  for (size_t i = 0; i < table.points.size(); ++i)
    table.points[i] = outer(inner.points[i]);
  return table;
}

// The straight curve v -> v.
constexpr CurveTable IdentityCurve() {
  CurveTable table;
  for (int i = 0; i <= CurveTable::kIntervals; ++i)
    table.points[static_cast<size_t>(i)] =
        static_cast<uint16_t>((static_cast<uint32_t>(i) * 65535u + 2048u) / 4096u);
  return table;
}

// The curve that is 0 everywhere.
constexpr CurveTable ZeroCurve() {
  return CurveTable{};
}

}  // namespace corvane::host
