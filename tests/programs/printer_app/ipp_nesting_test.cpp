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
  // An extended tag beyond one byte, no collection, and one that looks
  // like a collection tag in its last byte only.
  message += std::string("\x7f\x00\x00\x01\x00", 5) + Attribute(0, "", "").substr(1);
  message += std::string("\x7f\x00\x01\x00\x34", 5) + Attribute(0, "", "").substr(1);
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

// What libcups's reader also takes for collections: a begCollection in the
// extended tag form, and an end-of-attributes tag inside a collection,
// which only ends that collection (the reader then goes on one level up).
TEST(IppNesting, CountsCollectionsAsLibcupsReadsThem) {
  const std::string header("\x02\x00\x00\x0b\x00\x00\x00\x01\x01", 9);
  // Extended tag, empty name, empty value.
  const std::string extendedBegin("\x7f\x00\x00\x00\x34\0\0\0\0", 9);
  const std::string extendedEnd("\x7f\x00\x00\x00\x37\0\0\0\0", 9);
  const std::string begin = Attribute(0x34, "", "");
  const std::string member = Attribute(0x4a, "", "m");
  struct Case {
    const char* name;
    std::string body;
    bool accepted;
  };
  std::string extendedDeep = Attribute(0x34, "media-col", "");
  for (int level = 2; level <= 5; ++level)
    extendedDeep += member + extendedBegin;
  std::string extendedSiblings;
  for (int i = 0; i < 8; ++i)
    extendedSiblings +=
        Attribute(0x34, "col", "") + member + extendedBegin + extendedEnd + Attribute(0x37, "", "");
  // Four levels, each left by an end-of-attributes tag, then four more.
  std::string reopened = Attribute(0x34, "media-col", "");
  for (int level = 2; level <= 4; ++level)
    reopened += member + begin;
  reopened += "\x03";
  for (int level = 0; level < 2; ++level)
    reopened += member + begin;
  std::string closedByEnds = Attribute(0x34, "media-col", "");
  for (int level = 2; level <= 4; ++level)
    closedByEnds += member + begin;
  closedByEnds += "\x03\x03\x03\x03" + Attribute(0x34, "again", "") + member + begin;
  const Case cases[] = {
      {"extended begCollection five deep", extendedDeep, false},
      {"extended pairs one deep", extendedSiblings + "\x03", true},
      {"reopened after an end inside", reopened, false},
      {"every level ended by an end tag", closedByEnds, true},
  };
  for (const Case& c : cases) {
    const std::string message = header + c.body;
    IppNestingScanner scanner(4);
    EXPECT_EQ(scanner.Feed(reinterpret_cast<const uint8_t*>(message.data()), message.size()),
              c.accepted)
        << c.name;
  }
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
