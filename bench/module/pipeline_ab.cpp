// SPDX-License-Identifier: Apache-2.0
// Compares two builds of the module on whole pages, in one process.
//
//   corvane_pipeline_ab LIBRARY_A LIBRARY_B PAGES WORKLOAD...
//
// Both shared libraries (two builds of libcorvane_a.so, say before and after
// a change) are loaded side by side. Each workload's page is generated once
// and printed PAGES times through each library, A and B alternating page by
// page and in turn going first, the host copying every listed piece into a
// spool ring as the suite's pipeline measurement does. The machine's speed
// may drift by a factor of two over minutes, but two pages printed a few
// milliseconds apart see the same machine, so the report gives the median
// of the per-pair ratios B / A with its quartiles, besides each library's
// median time. Workloads are named as in the suite (see workloads.cpp).
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corvane/output.h"
#include "page_host.h"
#include "synthetic_page.h"
#include "workloads.h"

namespace corvane_bench {
namespace {

// The exports a page needs, from one loaded library.
struct Library {
  const char* path;
  decltype(&OutputOpen) open;
  decltype(&OutputInitTwo) initTwo;
  decltype(&OutputInitPart) initPart;
  decltype(&OutputProduceThree) produce;
  decltype(&OutputCompleteThree) complete;
  decltype(&OutputFlushThree) flush;
  decltype(&OutputClose) close;
};

template <class Function>
void Resolve(void* handle, const char* path, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(handle, name));
  if (*function == nullptr) {
    std::fprintf(stderr, "corvane_pipeline_ab: %s has no %s\n", path, name);
    std::exit(2);
  }
}

Library Load(const char* path) {
  // Local binding keeps the two builds' symbols apart.
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "corvane_pipeline_ab: %s\n", dlerror());
    std::exit(2);
  }
  Library library{path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  Resolve(handle, path, "OutputOpen", &library.open);
  Resolve(handle, path, "OutputInitTwo", &library.initTwo);
  Resolve(handle, path, "OutputInitPart", &library.initPart);
  Resolve(handle, path, "OutputProduceThree", &library.produce);
  Resolve(handle, path, "OutputCompleteThree", &library.complete);
  Resolve(handle, path, "OutputFlushThree", &library.flush);
  Resolve(handle, path, "OutputClose", &library.close);
  return library;
}

void Expect(int16_t result, int16_t wanted, const Library& library, const char* call) {
  if (result == wanted) return;
  std::fprintf(stderr, "corvane_pipeline_ab: %s: %s returned %d\n", library.path, call, result);
  std::exit(1);
}

// Prints the page once through `library`; returns the seconds it took,
// from the page's setup to the acknowledgement of its end.
double PrintPage(const Library& library, const Workload& workload, Page& page, Sink& spool) {
  CorvaneJob* job = nullptr;
  Expect(library.open(&job), ResultOpened, library, "OutputOpen");
  Expect(library.initTwo(&job, &workload.settings, ModelIdentifierCorvaneA), ResultOk, library,
         "OutputInitTwo");
  OutputDescriptor* list = nullptr;
  const auto start = std::chrono::steady_clock::now();
  Expect(library.initPart(&job, &workload.settings), ResultOk, library, "OutputInitPart");
  for (int y = 0; y < page.format.height; ++y) {
    LineInput input;
    std::memset(&input, 0, sizeof input);
    input.lineNumber = y;
    for (size_t p = 0; p < page.planes.size(); ++p) {
      input.planeLines[p].data = page.Line(p, y);
      input.planeLines[p].end = static_cast<int16_t>(workload.format.width);
    }
    Expect(library.produce(&job, &input, &list), ResultOk, library, "OutputProduceThree");
    spool.Take(list);
    Expect(library.complete(&job), ResultOk, library, "OutputCompleteThree");
  }
  Expect(library.flush(&job, &list), ResultOk, library, "OutputFlushThree");
  spool.Take(list);
  Expect(library.complete(&job), ResultOk, library, "OutputCompleteThree");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  library.close(&job);
  return seconds;
}

// The quantile of `values`, interpolated between the two nearest ranks.
double Quantile(std::vector<double> values, double quantile) {
  std::sort(values.begin(), values.end());
  const double at = quantile * static_cast<double>(values.size() - 1);
  const auto below = static_cast<size_t>(at);
  const size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

double Median(const std::vector<double>& values) {
  return Quantile(values, 0.5);
}

void Compare(const Library& a, const Library& b, const Workload& workload, int pages) {
  Page page = MakePage(workload.format);
  Sink spool;  // copies every listed piece into a spool ring
  // One page each first, to touch the libraries' code and the page.
  PrintPage(a, workload, page, spool);
  PrintPage(b, workload, page, spool);
  std::vector<double> timesA, timesB, ratios;
  for (int k = 0; k < pages; ++k) {
    double ta, tb;
    if (k % 2 == 0) {
      ta = PrintPage(a, workload, page, spool);
      tb = PrintPage(b, workload, page, spool);
    } else {
      tb = PrintPage(b, workload, page, spool);
      ta = PrintPage(a, workload, page, spool);
    }
    timesA.push_back(ta);
    timesB.push_back(tb);
    ratios.push_back(tb / ta);
  }
  std::printf("%-20s A %8.2f ms   B %8.2f ms   B / A %.3f  (quartiles %.3f, %.3f)\n",
              workload.name.c_str(), 1e3 * Median(timesA), 1e3 * Median(timesB), Median(ratios),
              Quantile(ratios, 0.25), Quantile(ratios, 0.75));
  std::fflush(stdout);
}

}  // namespace
}  // namespace corvane_bench

int main(int argc, char** argv) {
  using namespace corvane_bench;
  if (argc < 5 || std::atoi(argv[3]) < 1) {
    std::fprintf(stderr, "usage: %s LIBRARY_A LIBRARY_B PAGES WORKLOAD...\n", argv[0]);
    return 2;
  }
  const Library a = Load(argv[1]);
  const Library b = Load(argv[2]);
  const int pages = std::atoi(argv[3]);
  for (int i = 4; i < argc; ++i) {
    const auto& workloads = Workloads();
    const auto found = std::find_if(workloads.begin(), workloads.end(),
                                    [&](const Workload& w) { return w.name == argv[i]; });
    if (found == workloads.end()) {
      std::fprintf(stderr, "corvane_pipeline_ab: no workload %s\n", argv[i]);
      return 2;
    }
    Compare(a, b, *found, pages);
  }
  return 0;
}
