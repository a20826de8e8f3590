// SPDX-License-Identifier: Apache-2.0
// The IPP message layout, as far as nesting goes: an 8-byte header, then
// delimiter tags (below 0x10) and attributes (value tag, two-byte name
// length, name, two-byte value length, value) up to the end-of-attributes
// tag. A begCollection value opens one level, an endCollection value closes
// it. The tags are read as libcups's reader reads them: any tag may come in
// the extended form (0x7f and four bytes of tag), and an end-of-attributes
// tag inside a collection only ends that collection, after which the reader
// goes on with the one around it.
#include "printer_app/ipp_nesting.h"

namespace corvane::printer_app {
namespace {

constexpr uint8_t kEndOfAttributes = 0x03;
constexpr uint8_t kFirstValueTag = 0x10;
constexpr uint8_t kExtensionTag = 0x7f;
constexpr uint8_t kBeginCollection = 0x34;
constexpr uint8_t kEndCollection = 0x37;
constexpr uint32_t kHeaderBytes = 8;

}  // namespace

IppNestingScanner::IppNestingScanner(int maxDepth, bool fromHeader)
    : maxDepth_(maxDepth),
      state_(fromHeader ? State::Header : State::Tag),
      remaining_(fromHeader ? kHeaderBytes : 0) {}

void IppNestingScanner::Tag(uint32_t tag) {
  if (tag == kEndOfAttributes) {
    if (depth_ > 0) {
      --depth_;
    } else {
      state_ = State::Done;
    }
  } else if (tag >= kFirstValueTag) {
    // An extended tag beyond one byte is no collection tag.
    valueTag_ = tag <= 0xff ? static_cast<uint8_t>(tag) : kExtensionTag;
    state_ = State::NameLength;
    remaining_ = 2;
    length_ = 0;
  }
}

void IppNestingScanner::EndOfValue() {
  if (valueTag_ == kBeginCollection) {
    if (++depth_ > maxDepth_) refused_ = true;
  } else if (valueTag_ == kEndCollection && depth_ > 0) {
    --depth_;
  }
  state_ = State::Tag;
}

bool IppNestingScanner::Feed(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count && !refused_ && state_ != State::Done; ++i) {
    const uint8_t byte = bytes[i];
    switch (state_) {
      case State::Header:
        if (--remaining_ == 0) state_ = State::Tag;
        break;
      case State::Tag:
        if (byte == kExtensionTag) {
          state_ = State::ExtendedTag;
          remaining_ = 4;
          length_ = 0;
        } else {
          Tag(byte);
        }
        break;
      case State::ExtendedTag:
        length_ = (length_ << 8) | byte;
        if (--remaining_ == 0) {
          state_ = State::Tag;
          Tag(length_);
        }
        break;
      case State::NameLength:
      case State::ValueLength:
        length_ = (length_ << 8) | byte;
        if (--remaining_ > 0) break;
        remaining_ = length_;
        length_ = 0;
        if (state_ == State::NameLength) {
          state_ = remaining_ > 0 ? State::Name : State::ValueLength;
          if (state_ == State::ValueLength) remaining_ = 2;
        } else if (remaining_ > 0) {
          state_ = State::Value;
        } else {
          EndOfValue();
        }
        break;
      case State::Name:
        if (--remaining_ == 0) {
          state_ = State::ValueLength;
          remaining_ = 2;
        }
        break;
      case State::Value:
        if (--remaining_ == 0) EndOfValue();
        break;
      case State::Done:
        break;
    }
  }
  return !refused_;
}

}  // namespace corvane::printer_app
