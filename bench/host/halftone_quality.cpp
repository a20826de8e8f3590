// SPDX-License-Identifier: Apache-2.0
// The halftoners' quality, measured: what a person sees on a print, as
// numbers, for each of our halftoners beside plain serpentine
// Floyd-Steinberg computed here in the same run.
//
// On one plane (1 bit, two levels, unless a row says otherwise), 600 dpi:
//   visible error   a 0-100 % ramp 4096 pixels long: the halftone minus
//                   the coverage asked for, filtered by Nasanen's model of
//                   the eye's contrast sensitivity at 30 cm, RMS over the
//                   ramp away from its ends (percent of full ink);
//   worms           at 2 %, |mean of e^(2i theta)| over every dot's angle
//                   to its nearest other dot (0: no preferred direction);
//   lines           at 25, 33 and 50 %, the share of the power spectrum in
//                   its eight strongest lines (a line and its mirror image
//                   at minus its frequency are one line);
//   repeat          the largest autocorrelation of a 1024 x 1024 flat patch
//                   at any horizontal or vertical lag from 16 to 512, at 2,
//                   10, 25 and 50 %;
//   halo            a 2 % (and 1 %) tint under a solid black bar and under
//                   white: dot density of its first 16 lines over the flat
//                   tint's, and the first line with a dot;
//   inks apart      C = M = 4 % halftoned together: P(M dot | C dot) and
//                   the M coverage;
//   among white     a 2 % tint with half its pixels white: the ink printed;
//   tone            worst |mean - tone| of flat patches of 64 tones;
//   monotone        whether the mean of every 32-pixel band of a ramp is
//                   at least that of the band before;
//   deterministic   whether two runs give the same levels.
// Run by scripts/halftone-quality.sh; the table goes to docs/halftoning.md.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "corvane/host/halftone.h"

namespace {

using corvane::host::HalftoneFormat;
using corvane::host::HalftoneMethod;

// A plane of tones or levels, row after row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<double> values;
  double& At(int x, int y) { return values[static_cast<size_t>(y) * width + x]; }
  double At(int x, int y) const { return values[static_cast<size_t>(y) * width + x]; }
};

using ToneOf = std::function<uint16_t(int x, int y)>;

// One way of halftoning: planes of tones in, planes of levels (as shares of
// full ink, 0 .. 1) out; all planes of a line together.
struct Halftoner {
  std::string name;
  std::function<std::vector<Image>(const HalftoneFormat& format, int height,
                                   const std::vector<ToneOf>& planes)>
      run;
};

int PixelOf(const std::vector<uint8_t>& packed, int p, int bits) {
  int value = 0;
  for (int b = 0; b < bits; ++b) {
    const int bit = p * bits + b;
    value = (value << 1) | ((packed[static_cast<size_t>(bit / 8)] >> (7 - bit % 8)) & 1);
  }
  return value;
}

// Our halftoners through the library's public interface.
Halftoner Ours(HalftoneMethod method) {
  return {std::string(corvane::host::HalftoneMethodName(method)),
          [method](const HalftoneFormat& format, int height, const std::vector<ToneOf>& planes) {
            const size_t count = planes.size();
            std::vector<HalftoneFormat> formats(count, format);
            for (size_t p = 0; p < count; ++p)
              formats[p].seed = static_cast<uint32_t>(p);
            auto halftoner = corvane::host::MakeLineHalftoner(method, formats);
            std::vector<Image> out(count, Image{format.width, height, {}});
            std::vector<std::vector<uint16_t>> tones(count, std::vector<uint16_t>(format.width));
            std::vector<std::vector<uint8_t>> packed(
                count, std::vector<uint8_t>(
                           corvane::host::PackedLineBytes(format.width, format.bitsPerPixel)));
            std::vector<const uint16_t*> toneLines;
            std::vector<uint8_t*> packedLines;
            for (size_t p = 0; p < count; ++p) {
              out[p].values.resize(static_cast<size_t>(format.width) * height);
              toneLines.push_back(tones[p].data());
              packedLines.push_back(packed[p].data());
            }
            const double top = format.levels - 1;
            for (int y = 0; y < height; ++y) {
              for (size_t p = 0; p < count; ++p) {
                for (int x = 0; x < format.width; ++x)
                  tones[p][static_cast<size_t>(x)] = planes[p](x, y);
              }
              halftoner->HalftoneLine(toneLines.data(), packedLines.data());
              for (size_t p = 0; p < count; ++p) {
                for (int x = 0; x < format.width; ++x)
                  out[p].At(x, y) = PixelOf(packed[p], x, format.bitsPerPixel) / top;
              }
            }
            return out;
          }};
}

// Plain Floyd-Steinberg, serpentine, to the nearest level; each plane
// alone.
Halftoner PlainFloydSteinberg() {
  return {"plain FS",
          [](const HalftoneFormat& format, int height, const std::vector<ToneOf>& planes) {
            std::vector<Image> out;
            const int w = format.width;
            const double steps = format.levels - 1;
            for (const ToneOf& tone : planes) {
              Image image{w, height, std::vector<double>(static_cast<size_t>(w) * height)};
              std::vector<double> here(static_cast<size_t>(w) + 2), below(here.size());
              for (int y = 0; y < height; ++y) {
                std::fill(below.begin(), below.end(), 0.0);
                const bool forward = (y & 1) == 0;
                for (int i = 0; i < w; ++i) {
                  const int x = forward ? i : w - 1 - i;
                  const int d = forward ? 1 : -1;
                  const double value = tone(x, y) / 65535.0 * steps + here[x + 1];
                  const double level = std::clamp(std::round(value), 0.0, steps);
                  const double error = value - level;
                  image.At(x, y) = level / steps;
                  here[x + 1 + d] += error * 7 / 16;
                  below[x + 1 - d] += error * 3 / 16;
                  below[x + 1] += error * 5 / 16;
                  below[x + 1 + d] += error * 1 / 16;
                }
                std::swap(here, below);
              }
              out.push_back(std::move(image));
            }
            return out;
          }};
}

// In-place radix-2 FFT of n = 2^k points spaced `stride` apart.
void Fft(std::complex<double>* data, int n, int stride, bool inverse) {
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i * stride], data[j * stride]);
  }
  for (int len = 2; len <= n; len <<= 1) {
    const double angle = 2 * std::numbers::pi / len * (inverse ? 1 : -1);
    const std::complex<double> unit(std::cos(angle), std::sin(angle));
    for (int i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (int k = 0; k < len / 2; ++k) {
        const std::complex<double> a = data[(i + k) * stride];
        const std::complex<double> b = data[(i + k + len / 2) * stride] * w;
        data[(i + k) * stride] = a + b;
        data[(i + k + len / 2) * stride] = a - b;
        w *= unit;
      }
    }
  }
}

void Fft2(std::vector<std::complex<double>>& data, int width, int height, bool inverse) {
  for (int y = 0; y < height; ++y)
    Fft(data.data() + static_cast<size_t>(y) * width, width, 1, inverse);
  for (int x = 0; x < width; ++x)
    Fft(data.data() + x, height, width, inverse);
}

// Nasanen's contrast sensitivity, exp(-f / (c ln L + d)) with f in cycles
// per degree, at 11 cd/m2, for 600 dpi seen from 300 mm.
double EyeResponse(double cyclesPerPixel) {
  const double pixelsPerDegree = 300.0 * std::tan(std::numbers::pi / 180) / (25.4 / 600);
  const double f = cyclesPerPixel * pixelsPerDegree;
  return std::exp(-f / (0.525 * std::log(11.0) + 3.91));
}

// The visible error of a horizontal ramp halftoned at `format`.
double VisibleRampError(const Halftoner& h, HalftoneFormat format) {
  constexpr int kW = 4096, kH = 256;
  format.width = kW;
  auto ramp = [](int x, int) { return static_cast<uint16_t>(std::lround(x * 65535.0 / (kW - 1))); };
  const Image out = h.run(format, kH, {ramp})[0];
  std::vector<std::complex<double>> d(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x)
      d[static_cast<size_t>(y) * kW + x] = out.At(x, y) - ramp(x, y) / 65535.0;
  }
  Fft2(d, kW, kH, false);
  for (int v = 0; v < kH; ++v) {
    const double fy = (v <= kH / 2 ? v : v - kH) / double(kH);
    for (int u = 0; u < kW; ++u) {
      const double fx = (u <= kW / 2 ? u : u - kW) / double(kW);
      d[static_cast<size_t>(v) * kW + u] *= EyeResponse(std::hypot(fx, fy));
    }
  }
  Fft2(d, kW, kH, true);
  double sum = 0;
  int count = 0;
  for (int y = 32; y < kH - 32; ++y) {
    for (int x = kW / 16; x < kW - kW / 16; ++x) {
      const double e = d[static_cast<size_t>(y) * kW + x].real() / (double(kW) * kH);
      sum += e * e;
      ++count;
    }
  }
  return 100 * std::sqrt(sum / count);
}

Image Flat(const Halftoner& h, HalftoneFormat format, int width, int height, double share,
           int skip) {
  format.width = width;
  const auto tone = static_cast<uint16_t>(std::lround(share * 65535));
  const Image all = h.run(format, height + skip, {[tone](int, int) { return tone; }})[0];
  Image out{
      width, height, {all.values.begin() + static_cast<long>(skip) * width, all.values.end()}};
  return out;
}

// Nearest-neighbour alignment of the dots of a sparse flat patch.
double WormAlignment(const Image& dots) {
  std::complex<double> sum = 0;
  int count = 0;
  constexpr int kReach = 24;
  for (int y = 0; y < dots.height; ++y) {
    for (int x = 0; x < dots.width; ++x) {
      if (dots.At(x, y) < 0.5) continue;
      int best = 1 << 30;
      std::complex<double> direction = 0;
      int ties = 0;
      for (int dy = -kReach; dy <= kReach; ++dy) {
        for (int dx = -kReach; dx <= kReach; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= dots.width || ny >= dots.height) continue;
          if (dots.At(nx, ny) < 0.5) continue;
          const int d2 = dx * dx + dy * dy;
          if (d2 > best) continue;
          const double theta = std::atan2(double(dy), double(dx));
          const std::complex<double> e = std::polar(1.0, 2 * theta);
          if (d2 < best) {
            best = d2;
            direction = e;
            ties = 1;
          } else {
            direction += e;
            ++ties;
          }
        }
      }
      if (ties == 0) continue;
      sum += direction / double(ties);
      ++count;
    }
  }
  return count ? std::abs(sum) / count : 1.0;
}

std::vector<std::complex<double>> Centred(const Image& image) {
  double mean = 0;
  for (double v : image.values)
    mean += v;
  mean /= static_cast<double>(image.values.size());
  std::vector<std::complex<double>> d(image.values.size());
  for (size_t i = 0; i < d.size(); ++i)
    d[i] = image.values[i] - mean;
  return d;
}

// The share of the power spectrum in its eight strongest lines. The
// spectrum of a real image holds every line twice, at (u, v) and (-u, -v):
// the two are one line, their power summed (counted apart, eight bins
// would be four lines).
double StrongestLines(const Image& image) {
  const int w = image.width, h = image.height;
  std::vector<std::complex<double>> d = Centred(image);
  Fft2(d, w, h, false);
  std::vector<double> lines;
  double total = 0;
  for (int v = 0; v < h; ++v) {
    for (int u = 0; u < w; ++u) {
      const size_t at = static_cast<size_t>(v) * w + u;
      const size_t mirror = static_cast<size_t>((h - v) % h) * w + (w - u) % w;
      total += std::norm(d[at]);
      if (at < mirror) lines.push_back(std::norm(d[at]) + std::norm(d[mirror]));
      if (at == mirror) lines.push_back(std::norm(d[at]));
    }
  }
  std::partial_sort(lines.begin(), lines.begin() + 8, lines.end(), std::greater<>());
  double top = 0;
  for (int i = 0; i < 8; ++i)
    top += lines[static_cast<size_t>(i)];
  return total > 0 ? top / total : 0;
}

// The largest |autocorrelation| at horizontal and vertical lags 16 .. 512.
double WorstRepeat(const Image& image) {
  std::vector<std::complex<double>> d = Centred(image);
  Fft2(d, image.width, image.height, false);
  for (auto& v : d)
    v = std::norm(v);
  Fft2(d, image.width, image.height, true);
  const double zero = d[0].real();
  double worst = 0;
  for (int lag = 16; lag <= 512; ++lag) {
    worst = std::max(worst, std::abs(d[static_cast<size_t>(lag)].real()) / zero);
    worst = std::max(worst, std::abs(d[static_cast<size_t>(lag) * image.width].real()) / zero);
  }
  return worst;
}

struct Halo {
  double density;  // of the first 16 lines, over the flat tint's
  int firstDotLine;
};

// A tint of `share` under 64 lines of `above` (0 white, 1 solid).
Halo HaloUnder(const Halftoner& h, HalftoneFormat format, double share, double above) {
  constexpr int kW = 2048, kBar = 64, kTint = 256;
  format.width = kW;
  const auto tint = static_cast<uint16_t>(std::lround(share * 65535));
  const auto bar = static_cast<uint16_t>(std::lround(above * 65535));
  const Image out =
      h.run(format, kBar + kTint, {[=](int, int y) { return y < kBar ? bar : tint; }})[0];
  auto density = [&](int from, int to) {
    double sum = 0;
    for (int y = kBar + from; y < kBar + to; ++y) {
      for (int x = 0; x < kW; ++x)
        sum += out.At(x, y);
    }
    return sum / (double(to - from) * kW);
  };
  int first = -1;
  for (int y = kBar; y < kBar + kTint && first < 0; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (out.At(x, y) > 0) {
        first = y - kBar;
        break;
      }
    }
  }
  return {density(0, 16) / share, first};
}

// C = M = 4 % halftoned together: P(M | C) and the M coverage.
std::pair<double, double> InksApart(const Halftoner& h, HalftoneFormat format) {
  constexpr int kSize = 512, kSkip = 32;
  format.width = kSize;
  const auto tone = static_cast<uint16_t>(std::lround(0.04 * 65535));
  const auto flat = [tone](int, int) { return tone; };
  const std::vector<Image> planes = h.run(format, kSize + kSkip, {flat, flat});
  double c = 0, m = 0, both = 0;
  for (int y = kSkip; y < kSize + kSkip; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const bool cd = planes[0].At(x, y) > 0, md = planes[1].At(x, y) > 0;
      c += cd;
      m += md;
      both += cd && md;
    }
  }
  return {both / std::max(c, 1.0), m / (double(kSize) * kSize)};
}

// A tint of `share` with half its pixels (picked by a fixed hash) paper
// white: the ink printed and the ink asked for, in percent.
std::pair<double, double> ToneAmongWhite(const Halftoner& h, HalftoneFormat format, double share) {
  constexpr int kSize = 512;
  format.width = kSize;
  const auto tint = static_cast<uint16_t>(std::lround(share * 65535));
  const ToneOf tone = [tint](int x, int y) {
    const uint32_t v =
        (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 2246822519u);
    return (v * 0x85ebca6bu) >> 31 ? tint : uint16_t{0};
  };
  const Image out = h.run(format, kSize, {tone})[0];
  double printed = 0, asked = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      printed += out.At(x, y);
      asked += tone(x, y) / 65535.0;
    }
  }
  const double pixels = double(kSize) * kSize;
  return {100 * printed / pixels, 100 * asked / pixels};
}

double WorstToneError(const Halftoner& h, HalftoneFormat format) {
  double worst = 0;
  for (int i = 0; i <= 64; ++i) {
    const double share = i / 64.0;
    const Image out = Flat(h, format, 256, 128, share, 0);
    double mean = 0;
    for (double v : out.values)
      mean += v;
    mean /= static_cast<double>(out.values.size());
    worst = std::max(worst, std::abs(mean - std::lround(share * 65535) / 65535.0));
  }
  return 100 * worst;
}

bool Monotone(const Halftoner& h, HalftoneFormat format) {
  constexpr int kW = 2048, kH = 128, kBand = 32;
  format.width = kW;
  const Image out = h.run(
      format, kH, {[](int x, int) { return static_cast<uint16_t>(x * 65535 / (kW - 1)); }})[0];
  double previous = -1;
  for (int b = 0; b < kW / kBand; ++b) {
    double sum = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = b * kBand; x < (b + 1) * kBand; ++x)
        sum += out.At(x, y);
    }
    if (sum < previous) return false;
    previous = sum;
  }
  return true;
}

bool Deterministic(const Halftoner& h, HalftoneFormat format) {
  format.width = 300;
  auto noisy = [](int x, int y) {
    return static_cast<uint16_t>((x * 2654435761u ^ y * 40503u) * 2246822519u >> 16);
  };
  // Every plane: the planes after the first read the dots before them.
  auto other = [&](int x, int y) { return noisy(y, x + 7); };
  const std::vector<Image> first = h.run(format, 64, {noisy, other, noisy});
  const std::vector<Image> second = h.run(format, 64, {noisy, other, noisy});
  for (size_t p = 0; p < first.size(); ++p) {
    if (first[p].values != second[p].values) return false;
  }
  return true;
}

HalftoneFormat Format(int levels, int bits) {
  HalftoneFormat f;
  f.levels = levels;
  f.bitsPerPixel = bits;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  if (argc > 1 && std::strcmp(argv[1], "--quick") == 0) {
    quick = true;
  } else if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "usage: %s [--quick]\n"
        "Prints the halftoners' quality figures beside plain serpentine Floyd-Steinberg.\n"
        "--quick leaves out the slower figures (ramp error of 8 levels, repeat at 2 and 10 %%).\n",
        argv[0]);
    return 0;
  } else if (argc > 1) {
    std::fprintf(stderr, "%s: unknown option %s; see --help\n", argv[0], argv[1]);
    return 2;
  }
  if (argc > 2) {
    std::fprintf(stderr, "%s: one option at most; see --help\n", argv[0]);
    return 2;
  }
  const std::vector<Halftoner> halftoners = {PlainFloydSteinberg(), Ours(HalftoneMethod::Diffusion),
                                             Ours(HalftoneMethod::Ordered)};
  const HalftoneFormat bit = Format(2, 1);
  std::printf("%-34s", "figure");
  for (const Halftoner& h : halftoners)
    std::printf(" %12s", h.name.c_str());
  std::printf("\n");
  auto row = [&](const char* name, const std::function<std::string(const Halftoner&)>& figure) {
    std::printf("%-34s", name);
    for (const Halftoner& h : halftoners)
      std::printf(" %12s", figure(h).c_str());
    std::printf("\n");
    std::fflush(stdout);
  };
  auto number = [](const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  row("visible ramp error, 1 bit (%)",
      [&](const Halftoner& h) { return number("%.3f", VisibleRampError(h, bit)); });
  row("visible ramp error, 4 levels (%)",
      [&](const Halftoner& h) { return number("%.3f", VisibleRampError(h, Format(4, 2))); });
  row("visible ramp error, 3 levels (%)",
      [&](const Halftoner& h) { return number("%.3f", VisibleRampError(h, Format(3, 2))); });
  if (!quick) {
    row("visible ramp error, 8 levels (%)",
        [&](const Halftoner& h) { return number("%.3f", VisibleRampError(h, Format(8, 4))); });
  }
  row("worm alignment at 2 %", [&](const Halftoner& h) {
    return number("%.3f", WormAlignment(Flat(h, bit, 512, 512, 0.02, 64)));
  });
  for (double share : {0.25, 1.0 / 3, 0.5}) {
    const std::string name = "8 strongest lines at " + number("%.0f", share * 100) + " %";
    row(name.c_str(), [&](const Halftoner& h) {
      return number("%.3f", StrongestLines(Flat(h, bit, 512, 512, share, 64)));
    });
  }
  for (double share : {0.02, 0.10, 0.25, 0.5}) {
    if (quick && share < 0.2) continue;
    const std::string name = "repeat, lags 16-512, at " + number("%.0f", share * 100) + " %";
    row(name.c_str(), [&](const Halftoner& h) {
      return number("%.3f", WorstRepeat(Flat(h, bit, 1024, 1024, share, 64)));
    });
  }
  for (double share : {0.01, 0.02}) {
    for (double above : {1.0, 0.0}) {
      const std::string name = "halo " + number("%.0f", share * 100) + " % under " +
                               (above > 0 ? "black" : "white") + " (dens, 1st)";
      row(name.c_str(), [&](const Halftoner& h) {
        const Halo halo = HaloUnder(h, bit, share, above);
        return number("%.2f", halo.density) + ", " + std::to_string(halo.firstDotLine);
      });
    }
  }
  row("P(M|C), M coverage at C=M=4 %", [&](const Halftoner& h) {
    const auto [given, coverage] = InksApart(h, bit);
    return number("%.3f", given) + "/" + number("%.3f", coverage);
  });
  row("2 % among white: printed/asked %", [&](const Halftoner& h) {
    const auto [printed, asked] = ToneAmongWhite(h, bit, 0.02);
    return number("%.3f", printed) + "/" + number("%.3f", asked);
  });
  for (const auto& format : {std::pair{2, 1}, std::pair{4, 2}, std::pair{8, 4}}) {
    const int levels = format.first, bits = format.second;
    const std::string name = "worst tone error, " + std::to_string(levels) + " levels (%)";
    row(name.c_str(), [&](const Halftoner& h) {
      return number("%.3f", WorstToneError(h, Format(levels, bits)));
    });
  }
  row("monotone ramps (2, 4, 8 levels)", [&](const Halftoner& h) {
    return std::string(
        Monotone(h, bit) && Monotone(h, Format(4, 2)) && Monotone(h, Format(8, 4)) ? "yes" : "no");
  });
  row("deterministic", [&](const Halftoner& h) {
    return std::string(Deterministic(h, bit) && Deterministic(h, Format(5, 4)) ? "yes" : "no");
  });
  return 0;
}
