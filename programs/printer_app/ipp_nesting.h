// SPDX-License-Identifier: Apache-2.0
// How deeply the collections of an IPP message nest, watched byte by byte
// as the message is read, so that a request nested deeper than any client
// needs is refused before the IPP reader descends into it (the reader
// recurses once per collection, and a few thousand levels exhaust a
// thread's stack).
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::printer_app {

// Deeper than any attribute an IPP client sends (media-col holds
// media-size, two levels; finishings-col a few more).
inline constexpr int kMaxCollectionDepth = 16;

class IppNestingScanner {
 public:
  // fromHeader: the message starts with its 8-byte header; false when the
  // reader resumes at the attributes.
  explicit IppNestingScanner(int maxDepth = kMaxCollectionDepth, bool fromHeader = true);

  // Takes the next bytes of the message, in order. Returns false once a
  // collection opens deeper than the limit (and for every call after).
  // Bytes after the end of the attributes (the document) are not looked at.
  bool Feed(const uint8_t* bytes, size_t count);

  bool Refused() const { return refused_; }
  int Depth() const { return depth_; }

 private:
  enum class State { Header, Tag, ExtendedTag, NameLength, Name, ValueLength, Value, Done };
  void Tag(uint32_t tag);
  void EndOfValue();

  int maxDepth_;
  State state_;
  uint32_t remaining_;   // bytes left in the current field
  uint32_t length_ = 0;  // a two-byte length or a four-byte extended tag being read
  uint8_t valueTag_ = 0;
  int depth_ = 0;
  bool refused_ = false;
};

}  // namespace corvane::printer_app
