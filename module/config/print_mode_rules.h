// SPDX-License-Identifier: Apache-2.0
// How a build's print-mode table is written down and expanded. A build does
// not list its thousands of rows: it states its media table, the few distinct
// valid rows it prints with (the patterns), and rules that say which
// combinations of settings values print with which pattern. The builder here
// turns these, at compile time, into one row per mode key; every key that no
// rule names gets the row without a print mode. It also reports rules that
// cannot be right (a key named twice, a code or pattern that does not exist),
// so that a build can refuse to compile with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "config/model_data.h"
#include "config/print_mode.h"

namespace corvane {

// The names of the valid rows. A name X_Y is a pattern that differs between
// the builds: X in corvane_a, Y in corvane_b; each build defines its own.
enum class Pattern : uint8_t {
  Invalid,  // no print mode: the combination is refused
  R1,
  R2,
  R3,
  R4,
  R5,
  R6,
  R7_R8,
  R9,
  R10,
  R11_R12,
  R13,
  R14_R15,
  R16,
};

// One pattern: the colour mode and the levels/bitsCode of each source plane.
struct PatternEntry {
  Pattern name;
  ColourMode colourMode;
  PlaneSpec planeSpecs[5];
};

// One line of a media table: a media code and its media index.
struct MediaEntry {
  int16_t mediaCode;
  uint8_t index;
};

// A small set of settings values (0 .. 15), written as the rule tables write
// them: `{0, 1}` is "0 or 1".
struct Values {
  uint16_t bits = 0;

  constexpr Values() = default;
  constexpr Values(std::initializer_list<int> values) {
    for (const int value : values)
      bits = static_cast<uint16_t>(bits | (1u << value));
  }
  constexpr bool Has(int value) const { return value >= 0 && value < 16 && ((bits >> value) & 1u); }
};

// The values both sets admit.
constexpr Values operator&(Values a, Values b) {
  Values both;
  both.bits = static_cast<uint16_t>(a.bits & b.bits);
  return both;
}

// The media codes one rule line names.
struct MediaCodes {
  static constexpr std::size_t kCapacity = 8;
  int16_t codes[kCapacity] = {};
  std::size_t count = 0;

  constexpr MediaCodes() = default;
  constexpr MediaCodes(std::initializer_list<int16_t> list) {
    for (const int16_t code : list)
      codes[count++] = code;
  }
  constexpr std::span<const int16_t> Codes() const { return {codes, count}; }
};

// The codes of both lists, the first list's first.
constexpr MediaCodes operator+(const MediaCodes& a, const MediaCodes& b) {
  MediaCodes both = a;
  for (const int16_t code : b.Codes())
    both.codes[both.count++] = code;
  return both;
}

// The colour set: the four combinations of ink set and monochrome selection
// that print in colour wherever the media offers colour.
inline constexpr Values kColourSetInkSets = {1, 4};
inline constexpr Values kColourSetMonoSelects = {0, 1};

// A line of the rules of the one media code whose rows depend on every
// selector; quality 0 is never valid there.
struct SelectorRule {
  Values selectorB;
  Values selectorA;
  Values inkSet;
  Values monoSelect;
  Pattern quality15;
  Pattern quality10;
  Pattern quality5;
};

// Media that share one set of group rules, with the selectorA values each
// admits.
struct GroupMedia {
  MediaCodes codes;
  Values selectorA;
};

// A line of the group rules: selectorB 0, one row for quality 10 and 5, and
// nothing at quality 15 or 0.
struct GroupRule {
  Values selectorA;
  Values inkSet;
  Values monoSelect;
  Pattern row;
};

// A line of the rules of the remaining media: selectorB 0, the colour set
// only, and quality 15 never valid.
struct MediaRule {
  MediaCodes codes;
  Values selectorA;
  Pattern quality10;
  Pattern quality5;
  Pattern quality0;
};

// Everything one build's table is expanded from.
struct PrintModeRules {
  std::span<const MediaEntry> mediaTable;
  std::span<const PatternEntry> sharedPatterns;
  std::span<const PatternEntry> ownPatterns;
  int16_t selectorRulesMedia;
  std::span<const SelectorRule> selectorRules;
  std::span<const GroupMedia> groupMedia;
  std::span<const GroupRule> groupRules;
  std::span<const MediaRule> mediaRules;
};

// What is wrong with a set of rules, if anything.
enum class RuleFault : uint8_t {
  kNone,
  kWrongRowCount,        // the table size is not media count x 216
  kBadMediaTable,        // a code listed twice, or the indexes are not 0 .. count - 1
  kUnknownMediaCode,     // a rule names a code the media table lacks
  kMissingPattern,       // a rule names a pattern that no entry defines
  kPatternDefinedTwice,  // two entries define the same pattern
  kBadPattern,           // a pattern's plane specs do not fit its colour mode
  kKeyListedTwice,       // two rules give a row to the same key
  kMediaWithoutRows,     // a media code of the table has no valid row
};

inline constexpr int16_t kLinesPerBlock = 16;
inline constexpr int16_t kConversionKind = 1;

// The row of every combination that has no print mode.
inline constexpr PrintModeRow kNoPrintModeRow = {{}, kColourNone, 0, kConversionKind, 0};

// Ink set values in the order of their indexes. selectorB, selectorA and
// monoSelect are their own indexes; quality 15, 10, 5, 0 has indexes 0 .. 3.
inline constexpr int16_t kInkSetValues[3] = {1, 2, 4};

// The row number of a combination of indexes.
constexpr int32_t PrintModeKey(int32_t mediaIndex, int32_t selectorB, int32_t selectorA,
                               int32_t inkSetIndex, int32_t monoSelect, int32_t qualityIndex) {
  return mediaIndex * kRowsPerMedia + selectorB * 72 + selectorA * 36 + inkSetIndex * 12 +
         monoSelect * 4 + qualityIndex;
}

// The media index of a code in a media table, or NoIndex.
constexpr uint8_t MediaIndexIn(std::span<const MediaEntry> mediaTable, int16_t mediaCode) {
  for (const MediaEntry& entry : mediaTable) {
    if (entry.mediaCode == mediaCode) return entry.index;
  }
  return NoIndex;
}

// The row at a key of a table; keys outside it have no print mode.
inline const PrintModeRow& PrintModeRowIn(std::span<const PrintModeRow> table, int32_t key) {
  if (key < 0 || static_cast<std::size_t>(key) >= table.size()) return kNoPrintModeRow;
  return table[static_cast<std::size_t>(key)];
}

// The number of rows that have a print mode.
constexpr int32_t ValidRowCount(std::span<const PrintModeRow> table) {
  int32_t count = 0;
  for (const PrintModeRow& row : table) {
    if (row.colourMode != kColourNone) ++count;
  }
  return count;
}

// A table as expanded, with the first fault found in its rules.
template <std::size_t N>
struct PrintModeExpansion {
  std::array<PrintModeRow, N> rows;
  RuleFault fault;
};

namespace rules_detail {

// A media table gives each of its codes its own index, 0 .. count - 1, and
// the table has 216 rows for each.
constexpr RuleFault MediaTableFault(std::span<const MediaEntry> mediaTable, std::size_t rowCount) {
  if (mediaTable.size() >= NoIndex) return RuleFault::kBadMediaTable;
  if (rowCount != mediaTable.size() * kRowsPerMedia) return RuleFault::kWrongRowCount;
  for (std::size_t i = 0; i < mediaTable.size(); ++i) {
    if (mediaTable[i].index >= mediaTable.size()) return RuleFault::kBadMediaTable;
    for (std::size_t j = 0; j < i; ++j) {
      if (mediaTable[j].mediaCode == mediaTable[i].mediaCode ||
          mediaTable[j].index == mediaTable[i].index) {
        return RuleFault::kBadMediaTable;
      }
    }
  }
  return RuleFault::kNone;
}

// Plane slots the colour mode uses hold 2 .. 8 levels at 1, 2 or 4 bits;
// the others are empty.
constexpr bool PatternFits(const PatternEntry& pattern) {
  if (pattern.colourMode <= kColourNone || pattern.colourMode > kColourCMYkSplit) return false;
  const int16_t used = kSourcePlaneCountOf[pattern.colourMode];
  for (int16_t plane = 0; plane < 5; ++plane) {
    const PlaneSpec& spec = pattern.planeSpecs[plane];
    if (plane >= used) {
      if (spec.levels != 0 || spec.bitsCode != 0) return false;
    } else if (spec.levels < 2 || spec.levels > 8 ||
               (spec.bitsCode != 1 && spec.bitsCode != 2 && spec.bitsCode != 4)) {
      return false;
    }
  }
  return true;
}

// Every pattern is named and fits its colour mode.
constexpr RuleFault PatternsFault(const PrintModeRules& rules) {
  const std::span<const PatternEntry> lists[2] = {rules.sharedPatterns, rules.ownPatterns};
  for (const auto& list : lists) {
    for (const PatternEntry& pattern : list) {
      if (pattern.name == Pattern::Invalid || !PatternFits(pattern)) return RuleFault::kBadPattern;
    }
  }
  return RuleFault::kNone;
}

// The row a pattern gives, or the fault of looking it up.
constexpr RuleFault RowOfPattern(const PrintModeRules& rules, Pattern name, PrintModeRow& row) {
  int found = 0;
  const std::span<const PatternEntry> lists[2] = {rules.sharedPatterns, rules.ownPatterns};
  for (const auto& list : lists) {
    for (const PatternEntry& pattern : list) {
      if (pattern.name != name) continue;
      ++found;
      for (int plane = 0; plane < 5; ++plane)
        row.planeSpecs[plane] = pattern.planeSpecs[plane];
      row.colourMode = pattern.colourMode;
      row.linesPerBlock = kLinesPerBlock;
      row.conversionKind = kConversionKind;
      // Only the eight-plane mode marks its rows; nothing reads the mark.
      row.reserved = pattern.colourMode == kColourCMYkSplit ? 1 : 0;
    }
  }
  if (found == 0) return RuleFault::kMissingPattern;
  if (found > 1) return RuleFault::kPatternDefinedTwice;
  return RuleFault::kNone;
}

// Gives every combination of the listed values, of one media code, the
// pattern its quality names (byQuality in quality index order 15, 10, 5, 0).
template <std::size_t N>
constexpr RuleFault Assign(PrintModeExpansion<N>& table, const PrintModeRules& rules,
                           int16_t mediaCode, Values selectorB, Values selectorA, Values inkSet,
                           Values monoSelect, const Pattern (&byQuality)[4]) {
  const uint8_t media = MediaIndexIn(rules.mediaTable, mediaCode);
  if (media == NoIndex) return RuleFault::kUnknownMediaCode;
  for (int32_t b = 0; b < 3; ++b) {
    if (!selectorB.Has(b)) continue;
    for (int32_t a = 0; a < 2; ++a) {
      if (!selectorA.Has(a)) continue;
      for (int32_t ink = 0; ink < 3; ++ink) {
        if (!inkSet.Has(kInkSetValues[ink])) continue;
        for (int32_t mono = 0; mono < 3; ++mono) {
          if (!monoSelect.Has(mono)) continue;
          for (int32_t quality = 0; quality < 4; ++quality) {
            if (byQuality[quality] == Pattern::Invalid) continue;
            const auto key =
                static_cast<std::size_t>(PrintModeKey(media, b, a, ink, mono, quality));
            PrintModeRow& row = table.rows[key];
            if (row.colourMode != kColourNone) return RuleFault::kKeyListedTwice;
            const RuleFault fault = RowOfPattern(rules, byQuality[quality], row);
            if (fault != RuleFault::kNone) return fault;
          }
        }
      }
    }
  }
  return RuleFault::kNone;
}

// Gives the rows of all three kinds of rule lines.
template <std::size_t N>
constexpr RuleFault ApplyRules(PrintModeExpansion<N>& table, const PrintModeRules& rules) {
  RuleFault fault = RuleFault::kNone;
  for (const SelectorRule& rule : rules.selectorRules) {
    const Pattern byQuality[4] = {rule.quality15, rule.quality10, rule.quality5, Pattern::Invalid};
    fault = Assign(table, rules, rules.selectorRulesMedia, rule.selectorB, rule.selectorA,
                   rule.inkSet, rule.monoSelect, byQuality);
    if (fault != RuleFault::kNone) return fault;
  }
  for (const GroupMedia& media : rules.groupMedia) {
    for (const int16_t code : media.codes.Codes()) {
      for (const GroupRule& rule : rules.groupRules) {
        const Pattern byQuality[4] = {Pattern::Invalid, rule.row, rule.row, Pattern::Invalid};
        fault = Assign(table, rules, code, {0}, media.selectorA & rule.selectorA, rule.inkSet,
                       rule.monoSelect, byQuality);
        if (fault != RuleFault::kNone) return fault;
      }
    }
  }
  for (const MediaRule& rule : rules.mediaRules) {
    for (const int16_t code : rule.codes.Codes()) {
      const Pattern byQuality[4] = {Pattern::Invalid, rule.quality10, rule.quality5, rule.quality0};
      fault = Assign(table, rules, code, {0}, rule.selectorA, kColourSetInkSets,
                     kColourSetMonoSelects, byQuality);
      if (fault != RuleFault::kNone) return fault;
    }
  }
  return RuleFault::kNone;
}

// Every media code of the table prints in at least one combination.
template <std::size_t N>
constexpr RuleFault MediaWithoutRowsFault(const PrintModeExpansion<N>& table,
                                          std::span<const MediaEntry> mediaTable) {
  for (const MediaEntry& entry : mediaTable) {
    const auto first = static_cast<std::size_t>(entry.index) * kRowsPerMedia;
    const std::span<const PrintModeRow> block(table.rows.data() + first, kRowsPerMedia);
    if (ValidRowCount(block) == 0) return RuleFault::kMediaWithoutRows;
  }
  return RuleFault::kNone;
}

}  // namespace rules_detail

// Expands a build's rules into its table of N rows, one per mode key.
template <std::size_t N>
constexpr PrintModeExpansion<N> ExpandPrintModeRules(const PrintModeRules& rules) {
  PrintModeExpansion<N> table{};
  for (PrintModeRow& row : table.rows)
    row = kNoPrintModeRow;
  table.fault = rules_detail::MediaTableFault(rules.mediaTable, N);
  if (table.fault == RuleFault::kNone) table.fault = rules_detail::PatternsFault(rules);
  if (table.fault == RuleFault::kNone) table.fault = rules_detail::ApplyRules(table, rules);
  if (table.fault == RuleFault::kNone) {
    table.fault = rules_detail::MediaWithoutRowsFault(table, rules.mediaTable);
  }
  return table;
}

}  // namespace corvane
