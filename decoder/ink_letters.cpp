// SPDX-License-Identifier: Apache-2.0
// The ink letters of the printer and the ink-subset selections it accepts,
// kept as tables a reader can hold against the command vocabulary.
#include "ink_letters.h"

#include <algorithm>
#include <cstdio>

namespace corvane::decode {
namespace {

struct InkRow {
  Ink ink;
  std::string_view name;
};

// Display names, in kAllInks order.
constexpr std::array<InkRow, kInkCount> kInkRows = {{
    {Ink::C, "C"},
    {Ink::M, "M"},
    {Ink::Y, "Y"},
    {Ink::K, "K"},
    {Ink::k, "k"},
    {Ink::C2, "C2"},
    {Ink::M2, "M2"},
    {Ink::Y2, "Y2"},
    {Ink::k2, "k2"},
}};

struct SelectionRow {
  size_t count;
  std::array<Ink, 8> inks;
};

// Every selection the printer's colour modes send, letters in plane order.
constexpr std::array<SelectionRow, 7> kSelections = {{
    {1, {Ink::K}},
    {1, {Ink::k}},
    {2, {Ink::K, Ink::k}},
    {4, {Ink::C, Ink::M, Ink::Y, Ink::k}},
    {4, {Ink::C, Ink::M, Ink::Y, Ink::K}},
    {5, {Ink::C, Ink::M, Ink::Y, Ink::K, Ink::k}},
    {8, {Ink::C, Ink::M, Ink::Y, Ink::k, Ink::C2, Ink::M2, Ink::Y2, Ink::k2}},
}};

}  // namespace

size_t InkIndex(Ink ink) {
  for (size_t i = 0; i < kInkCount; ++i) {
    if (kInkRows[i].ink == ink) return i;
  }
  return 0;
}

std::optional<Ink> InkFromLetter(uint8_t letter) {
  for (const InkRow& row : kInkRows) {
    if (static_cast<uint8_t>(row.ink) == letter) return row.ink;
  }
  return std::nullopt;
}

std::string_view InkName(Ink ink) {
  return kInkRows[InkIndex(ink)].name;
}

std::optional<Ink> InkFromName(std::string_view name) {
  for (const InkRow& row : kInkRows) {
    if (row.name == name) return row.ink;
  }
  return std::nullopt;
}

std::string InkFileTag(Ink ink) {
  char letter[4];
  std::snprintf(letter, sizeof letter, "%02X", static_cast<unsigned>(ink));
  return std::string(InkName(ink)) + "-" + letter;
}

bool IsKnownSelection(std::span<const Ink> inks) {
  return std::any_of(kSelections.begin(), kSelections.end(), [&](const SelectionRow& row) {
    return row.count == inks.size() && std::equal(inks.begin(), inks.end(), row.inks.begin());
  });
}

}  // namespace corvane::decode
