// SPDX-License-Identifier: Apache-2.0
// The option values of the server's limits.
#include "printer_app/server_limits.h"

#include <gtest/gtest.h>

namespace corvane::printer_app {
namespace {

// Runs both parsers over tables of option texts, where nullopt means the text is refused. Sizes
// are whole numbers with an optional K, M or G in powers of 1024; seconds are bare digits from 1
// to 604800, which is seven days.
TEST(ServerLimits, ReadsSizesAndSeconds) {
  struct SizeCase {
    const char* text;
    std::optional<uint64_t> bytes;
  };
  // 1048576G is 2^20 * 2^30 = 2^50 bytes, the largest size taken. The twenty nines exceed 64 bits
  // and must be refused, not wrapped.
  const SizeCase sizes[] = {
      {"1", 1},
      {"65536", 65536},
      {"64K", 64ull << 10},
      {"512m", 512ull << 20},
      {"2G", 2ull << 30},
      {"1048576G", 1ull << 50},
      {"1048577G", std::nullopt},
      {"0", std::nullopt},
      {"0K", std::nullopt},
      {"", std::nullopt},
      {"K", std::nullopt},
      {"-1", std::nullopt},
      {"1.5M", std::nullopt},
      {"12T", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const SizeCase& c : sizes) {
    EXPECT_EQ(ParseByteSize(c.text), c.bytes) << c.text;
  }
  struct SecondsCase {
    const char* text;
    std::optional<int> seconds;
  };
  const SecondsCase seconds[] = {
      {"1", 1},
      {"600", 600},
      {"604800", 604800},
      {"604801", std::nullopt},
      {"0", std::nullopt},
      {"10s", std::nullopt},
      {"", std::nullopt},
  };
  for (const SecondsCase& c : seconds) {
    EXPECT_EQ(ParseSeconds(c.text), c.seconds) << c.text;
  }
}

}  // namespace
}  // namespace corvane::printer_app
