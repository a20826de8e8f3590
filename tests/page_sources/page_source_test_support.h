// SPDX-License-Identifier: Apache-2.0
// Shared by the page sources' tests (and corvane-print's): a temporary
// directory per test, files written into it and read back, and whole pages
// read from a page source.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "page_source.h"
#include "pixel_layout.h"

namespace corvane::print::testing {

// A directory of its own for each test, removed with everything in it.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-print-test-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary directory";
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct ReadPage {
  PageInfo info;
  std::vector<uint8_t> pixels;  // every line, top first
  const uint8_t* Pixel(int x, int y) const {
    return pixels.data() + host::LineBytesOf(info.format, info.width) * y +
           PixelBytesOf(info.format) * x;
  }
};

// Reads every page of a source; stops at the first failure, left in
// *failure (its message is empty when the source simply ended).
inline std::vector<ReadPage> ReadAllPages(PageSource& source, SourceFailure* failure) {
  std::vector<ReadPage> pages;
  for (;;) {
    ReadPage page;
    if (!source.NextPage(&page.info, failure)) return pages;
    const size_t rowBytes = host::LineBytesOf(page.info.format, page.info.width);
    page.pixels.resize(rowBytes * page.info.height);
    for (int y = 0; y < page.info.height; ++y) {
      if (!source.ReadLine(page.pixels.data() + rowBytes * y, failure)) {
        pages.push_back(std::move(page));
        return pages;
      }
    }
    pages.push_back(std::move(page));
  }
}

}  // namespace corvane::print::testing
