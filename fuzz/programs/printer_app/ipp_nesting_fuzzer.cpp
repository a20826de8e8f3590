// SPDX-License-Identifier: Apache-2.0
// The printer application's nesting watch beside libcups's own IPP reader,
// on arbitrary messages: the reader takes its bytes through the watch, as
// in the server, and whenever the watch lets a message through, the
// collections the reader built nest no deeper than the watch's limit. A
// spelling of nesting that libcups reads and the watch does not count
// fails here.
#include <cups/ipp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "printer_app/ipp_nesting.h"

namespace {

// A small limit, which the fuzzer reaches in a few dozen bytes.
constexpr int kLimit = 3;

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at;
  corvane::printer_app::IppNestingScanner scanner{kLimit};
};

ssize_t Read(void* context, ipp_uchar_t* buffer, size_t length) {
  auto* source = static_cast<Source*>(context);
  const size_t count = std::min(length, source->size - source->at);
  std::memcpy(buffer, source->data + source->at, count);
  source->at += count;
  if (!source->scanner.Feed(buffer, count)) return -1;
  return static_cast<ssize_t>(count);
}

int DepthOf(ipp_t* ipp) {
  int deepest = 0;
  for (ipp_attribute_t* attr = ippFirstAttribute(ipp); attr; attr = ippNextAttribute(ipp)) {
    if (ippGetValueTag(attr) != IPP_TAG_BEGIN_COLLECTION) continue;
    for (int i = 0; i < ippGetCount(attr); ++i) {
      const int depth = 1 + DepthOf(ippGetCollection(attr, i));
      if (depth > deepest) deepest = depth;
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Source source{data, size, 0};
  ipp_t* ipp = ippNew();
  ippReadIO(&source, Read, 1, nullptr, ipp);
  if (!source.scanner.Refused() && DepthOf(ipp) > kLimit) std::abort();
  ippDelete(ipp);
  return 0;
}
