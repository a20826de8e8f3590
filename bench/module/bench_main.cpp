// SPDX-License-Identifier: Apache-2.0
// The benchmark suite of the output module. For every workload, side by
// side in one run:
//   pipeline   the whole page through the exports, the host copying out
//              every piece of every list;
//   encoder    AppendLineRecord alone over every line, extents given;
//   extents    FindByteExtent alone over every line;
//   split      (colour mode 5) the split of the source lines alone;
//   memcpy     a copy of the raster: the limit;
//   libtiff    libtiff's PackBits over the same planes;
//   reference  the plain reference encoder of the tests over the same lines.
// Every rate is counted in bytes of the host's raster, so rates and time
// ratios compare directly; in colour mode 5 the encoders see the eight split
// planes (split beforehand and untimed for the baselines). The tables at the
// end give the ratios, the scaling series and the module's memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "core/command_block.h"
#include "core/line_state.h"
#include "page_host.h"
#include "raster/line_encoder.h"
#include "raster/line_extent.h"
#include "raster/plane_split.h"
#include "ratio_report.h"
#include "support/packbits_reference.h"
#include "tiff_packbits.h"
#include "workloads.h"

namespace corvane_bench {
namespace {

constexpr int kLinesPerBlock = 16;

std::map<std::string, WorkloadFacts> facts;

// Rates count the host's raster bytes; the tables need them too, whichever
// measurements a filter lets run.
void CountBytes(benchmark::State& state, const Workload& workload, const PreparedPage& page) {
  const auto bytes = static_cast<int64_t>(page.raster.RasterBytes());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  facts[workload.name].rasterBytes = static_cast<double>(bytes);
}

// The extent of every line of every encoded plane, as the module finds it.
std::vector<std::vector<corvane::LineState>> ExtentsOf(const PreparedPage& page) {
  std::vector<std::vector<corvane::LineState>> states(page.encoded.size());
  for (size_t p = 0; p < page.encoded.size(); ++p) {
    const EncodedPlane& plane = page.encoded[p];
    for (int y = 0; y < page.Height(); ++y) {
      corvane::LineState state = corvane::kFreshLineState;
      const corvane::LineExtent extent{const_cast<uint8_t*>(page.EncodedLine(p, y)),
                                       plane.extentEnd, 0, 0};
      state.blank = corvane::FindByteExtent(extent, plane.shift, &state.firstByte, &state.lastByte);
      states[p].push_back(state);
    }
  }
  return states;
}

void Pipeline(benchmark::State& state, const Workload* workload) {
  PreparedPage& page = PageOf(*workload);
  WorkloadFacts& f = facts[workload->name];
  if (f.memory.empty()) {
    f.rasterBytes = static_cast<double>(page.raster.RasterBytes());
    for (const auto& plane : ExtentsOf(page)) {
      for (const corvane::LineState& line : plane) {
        if (line.blank == corvane::kLineInked) f.inkedBytes += line.lastByte - line.firstByte + 1;
      }
    }
    f.memory.push_back(MeasureMemory(*workload, page.raster, page.Height()));
    f.memory.push_back(MeasureMemory(*workload, page.raster, 2 * page.Height()));
  }
  HostJob job(workload->settings);
  Sink sink;
  for (auto _ : state) {
    PrintPage(job, *workload, page.raster, page.Height(), sink);
  }
  f.streamBytes = static_cast<double>(sink.Total()) / static_cast<double>(state.iterations());
  CountBytes(state, *workload, page);
}

void Memcpy(benchmark::State& state, const Workload* workload) {
  PreparedPage& page = PageOf(*workload);
  std::vector<std::vector<uint8_t>> copies;
  for (const auto& plane : page.raster.planes)
    copies.emplace_back(plane.size(), uint8_t{1});
  for (auto _ : state) {
    for (size_t p = 0; p < copies.size(); ++p) {
      std::memcpy(copies[p].data(), page.raster.planes[p].data(), copies[p].size());
      benchmark::DoNotOptimize(copies[p].data());
    }
    benchmark::ClobberMemory();
  }
  CountBytes(state, *workload, page);
}

void Libtiff(benchmark::State& state, const Workload* workload) {
  PreparedPage& page = PageOf(*workload);
  size_t planeBytes = 0;
  for (const EncodedPlane& plane : page.encoded)
    planeBytes += plane.stride * static_cast<size_t>(page.Height());
  TiffPackBits tiff(planeBytes + planeBytes / 50 + (size_t{1} << 20));
  tiff.EncodePlanes(page);  // touches the output buffer once
  for (auto _ : state) {
    benchmark::DoNotOptimize(tiff.EncodePlanes(page));
  }
  CountBytes(state, *workload, page);
}

void Reference(benchmark::State& state, const Workload* workload) {
  PreparedPage& page = PageOf(*workload);
  std::vector<uint8_t> out;
  out.reserve(corvane::kRasterBlockCapacity);
  for (auto _ : state) {
    for (size_t p = 0; p < page.encoded.size(); ++p) {
      const size_t bytes = page.encoded[p].LineBytes();
      for (int y = 0; y < page.Height(); ++y) {
        const uint8_t* line = page.EncodedLine(p, y);
        size_t first = 0;
        while (first < bytes && line[first] == 0)
          ++first;
        out.clear();
        out.push_back(0x00);
        if (first < bytes) {
          size_t last = bytes - 1;
          while (line[last] == 0)
            --last;
          if (first > 0) corvane_test::ReferenceLeadingBlank(static_cast<int32_t>(first), &out);
          corvane_test::ReferenceCompressSpan(line + first, last - first + 1, &out);
        }
        out.push_back(0x80);
        benchmark::DoNotOptimize(out.data());
      }
    }
  }
  CountBytes(state, *workload, page);
}

void Encoder(benchmark::State& state, const Workload* workload) {
  PreparedPage& page = PageOf(*workload);
  const auto extents = ExtentsOf(page);
  std::vector<uint8_t> buffer(corvane::kRasterBlockCapacity);
  corvane::CommandBlock block{};
  block.base = buffer.data();
  block.capacity = corvane::kRasterBlockCapacity;
  for (auto _ : state) {
    for (size_t p = 0; p < page.encoded.size(); ++p) {
      for (int y = 0; y < page.Height(); ++y) {
        if (y % kLinesPerBlock == 0) corvane::RasterBlockReset(&block);
        corvane::AppendLineRecord(&block, extents[p][static_cast<size_t>(y)],
                                  page.EncodedLine(p, y));
      }
      benchmark::DoNotOptimize(block.cursor);
    }
  }
  CountBytes(state, *workload, page);
}

void Extents(benchmark::State& state, const Workload* workload) {
  PreparedPage& page = PageOf(*workload);
  for (auto _ : state) {
    int64_t sum = 0;
    for (size_t p = 0; p < page.encoded.size(); ++p) {
      const EncodedPlane& plane = page.encoded[p];
      for (int y = 0; y < page.Height(); ++y) {
        const corvane::LineExtent extent{const_cast<uint8_t*>(page.EncodedLine(p, y)),
                                         plane.extentEnd, 0, 0};
        int32_t first = 0, last = 0;
        sum += corvane::FindByteExtent(extent, plane.shift, &first, &last) + last - first;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  CountBytes(state, *workload, page);
}

void Split(benchmark::State& state, const Workload* workload) {
  PreparedPage& page = PageOf(*workload);
  std::vector<std::vector<uint8_t>> buffers(8, std::vector<uint8_t>(page.encoded[0].stride + 1));
  uint8_t* lines[corvane::kMaxPlanes];
  for (int j = 0; j < 8; ++j)
    lines[j] = buffers[static_cast<size_t>(j)].data();
  for (auto _ : state) {
    for (int y = 0; y < page.Height(); ++y) {
      LineInput input;
      std::memset(&input, 0, sizeof input);
      for (size_t p = 0; p < 4; ++p) {
        input.planeLines[p].data = page.raster.Line(p, y);
        input.planeLines[p].end = static_cast<int16_t>(workload->format.width);
      }
      corvane::LineState next[corvane::kMaxPlanes] = {};
      corvane::LineExtent extents[corvane::kMaxPlanes] = {};
      corvane::SourceCleaning cleaning[corvane::kMaxSourcePlanes] = {};
      corvane::SplitSourceLines(&input, lines, next, extents, cleaning);
      benchmark::DoNotOptimize(next);
    }
  }
  CountBytes(state, *workload, page);
}

void Register(const char* kind, void (*measure)(benchmark::State&, const Workload*),
              const Workload& workload) {
  benchmark::RegisterBenchmark((std::string(kind) + "/" + workload.name).c_str(), measure,
                               &workload)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.3);
}

}  // namespace
}  // namespace corvane_bench

int main(int argc, char** argv) {
  using namespace corvane_bench;
  // Grouped by workload: each page is generated once, checked, measured
  // every way, and released before the next. A workload is measured in
  // rounds, each of which takes every measurement once in turn, so that
  // the figures compared are taken close together in time even on a
  // machine whose speed drifts; the tables use the median of the rounds.
  constexpr int kRounds = 5;
  for (const Workload& w : Workloads()) {
    for (int round = 0; round < kRounds; ++round) {
      Register("pipeline", Pipeline, w);
      Register("encoder", Encoder, w);
      Register("extents", Extents, w);
      if (w.splitsPlanes) Register("split", Split, w);
      Register("memcpy", Memcpy, w);
      Register("libtiff", Libtiff, w);
      Register("reference", Reference, w);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatioTables(reporter, facts);
  benchmark::Shutdown();
  return 0;
}
