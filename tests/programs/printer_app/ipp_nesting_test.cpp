// SPDX-License-Identifier: Apache-2.0
// The nesting watch on IPP messages: refused exactly when a collection
// opens deeper than the limit, however the bytes arrive, and blind to
// everything that is not a collection (names, values, the document).
#include "printer_app/ipp_nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::printer_app {
namespace {

std::string Attribute(uint8_t tag, const std::string& name, const std::string& value) {
  std::string out(1, static_cast<char>(tag));
  out += static_cast<char>(name.size() >> 8);
  out += static_cast<char>(name.size() & 0xff);
  out += name;
  out += static_cast<char>(value.size() >> 8);
  out += static_cast<char>(value.size() & 0xff);
  out += value;
  return out;
}

// A request with depth nested collections, siblings collections one level
// deep beside it, and then a document of bytes that look like tags.
std::string Request(int depth, int siblings) {
  std::string message("\x02\x00\x00\x02\x00\x00\x00\x07\x01", 9);
  message += Attribute(0x47, "attributes-charset", "utf-8");
  message += Attribute(0x48, "attributes-natural-language", "en");
  message += '\x02';
  for (int i = 0; i < siblings; ++i) {
    message += Attribute(0x34, "finishings-col", "");
    message += Attribute(0x4a, "", "finishing-template");
    message += Attribute(0x44, "", "staple");
    message += Attribute(0x37, "", "");
  }
  if (depth > 0) {
    message += Attribute(0x34, "media-col", "");
    for (int level = 1; level < depth; ++level) {
      message += Attribute(0x4a, "", "media-size");
      message += Attribute(0x34, "", "");
    }
    for (int level = 0; level < depth; ++level)
      message += Attribute(0x37, "", "");
  }
  // An extension tag, whose four bytes of tag are no collection.
  message += std::string("\x7f\x00\x00\x00\x34", 5) + Attribute(0, "", "").substr(1);
  message += '\x03';
  message += std::string(64, '\x34');
  return message;
}

bool Accepted(const std::string& message, size_t chunk) {
  IppNestingScanner scanner(4);
  for (size_t at = 0; at < message.size(); at += chunk) {
    const std::string piece = message.substr(at, chunk);
    if (!scanner.Feed(reinterpret_cast<const uint8_t*>(piece.data()), piece.size())) return false;
  }
  return true;
}

TEST(IppNesting, RefusesACollectionDeeperThanTheLimitHoweverItArrives) {
  struct Case {
    int depth;
    int siblings;
    bool accepted;
  };
  const Case cases[] = {
      {0, 0, true},
      {1, 0, true},
      {4, 0, true},
      {5, 0, false},
      {10000, 0, false},
      // Many collections one after another are no deeper than one.
      {0, 50, true},
      {4, 50, true},
      {5, 3, false},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{7}, size_t{1} << 20}) {
      SCOPED_TRACE("depth " + std::to_string(c.depth) + ", " + std::to_string(c.siblings) +
                   " siblings, chunks of " + std::to_string(chunk));
      EXPECT_EQ(Accepted(Request(c.depth, c.siblings), chunk), c.accepted);
    }
  }
}

TEST(IppNesting, RefusesAtTheCollectionTooDeepBeforeItsMembers) {
  // The refusal comes with the last byte of the collection that opens one
  // level too deep, before a reader asking piece by piece reads on.
  std::string message("\x02\x00\x00\x0b\x00\x00\x00\x01\x01", 9);
  message += Attribute(0x34, "media-col", "");
  size_t tooDeepEnd = 0;
  for (int level = 2; level <= 5; ++level) {
    message += Attribute(0x4a, "", "media-size");
    message += Attribute(0x34, "", "");
    if (level == 5) tooDeepEnd = message.size();
  }
  message += Attribute(0x4a, "", "x-dimension") + Attribute(0x21, "", "0000");
  IppNestingScanner scanner(4);
  size_t accepted = 0;
  while (accepted < message.size() &&
         scanner.Feed(reinterpret_cast<const uint8_t*>(message.data()) + accepted, 1)) {
    ++accepted;
  }
  EXPECT_EQ(accepted, tooDeepEnd - 1);
  EXPECT_TRUE(scanner.Refused());
  EXPECT_FALSE(scanner.Feed(reinterpret_cast<const uint8_t*>("\x03"), 1));
}

TEST(IppNesting, TheHeaderIsNoTag) {
  // A request id of 0x34 bytes, the begCollection tag's value, is header.
  const std::string header("\x02\x00\x00\x0b\x34\x34\x34\x34\x01", 9);
  const std::string plain = header + Attribute(0x47, "attributes-charset", "utf-8") + "\x03";
  const std::string nested = header + Attribute(0x34, "media-col", "") + Attribute(0x37, "", "");
  IppNestingScanner none(0);
  EXPECT_TRUE(none.Feed(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()));
  IppNestingScanner alsoNone(0);
  EXPECT_FALSE(alsoNone.Feed(reinterpret_cast<const uint8_t*>(nested.data()), nested.size()));
}

}  // namespace
}  // namespace corvane::printer_app
