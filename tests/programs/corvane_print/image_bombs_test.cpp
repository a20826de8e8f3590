// SPDX-License-Identifier: Apache-2.0
// Image bombs, made here: small files whose headers ask for more memory than
// any photo needs (a TIFF of 65535 planes, images of 10^10 pixels, an RGBA
// PNG whose samples before compositing pass the cap, a progressive JPEG
// whose coefficients do). corvane-print refuses each with exit status 3 and a
// message, makes no output, and its peak memory stays under the image memory
// cap, every buffer counted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE before it.
#include <jpeglib.h>

#include "decoded_image.h"
#include "print_test_support.h"

extern char** environ;

namespace corvane::print {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::TemporaryDirectory;

void Put16(Bytes* bytes, uint32_t value) {
  bytes->push_back(static_cast<uint8_t>(value));
  bytes->push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(Bytes* bytes, uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}
void PutBig32(Bytes* bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes->push_back(static_cast<uint8_t>(value >> shift));
}

// A little-endian TIFF of one page, its tags given as (tag, SHORT or LONG,
// values); arrays go after the directory.
struct TiffTag {
  uint16_t tag;
  uint16_t type;  // 3 SHORT, 4 LONG
  std::vector<uint32_t> values;
};

Bytes ClassicTiff(std::vector<TiffTag> tags, size_t dataBytes) {
  Bytes file = {'I', 'I', 42, 0};
  Put32(&file, 8);
  const size_t directoryEnd = 8 + 2 + 12 * tags.size() + 4;
  size_t arrays = directoryEnd;
  std::vector<size_t> arrayAt(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    const size_t bytes = tags[i].values.size() * (tags[i].type == 3 ? 2 : 4);
    arrayAt[i] = arrays;
    if (bytes > 4) arrays += bytes;
  }
  const size_t data = arrays;
  // Strip offsets given as 0 point at the image data.
  for (TiffTag& tag : tags) {
    if (tag.tag == 273) {
      for (uint32_t& offset : tag.values)
        offset = static_cast<uint32_t>(data);
    }
  }
  Put16(&file, static_cast<uint32_t>(tags.size()));
  for (size_t i = 0; i < tags.size(); ++i) {
    const TiffTag& tag = tags[i];
    Put16(&file, tag.tag);
    Put16(&file, tag.type);
    Put32(&file, static_cast<uint32_t>(tag.values.size()));
    const size_t bytes = tag.values.size() * (tag.type == 3 ? 2 : 4);
    if (bytes > 4) {
      Put32(&file, static_cast<uint32_t>(arrayAt[i]));
    } else {
      Bytes inline_;
      for (uint32_t value : tag.values)
        tag.type == 3 ? Put16(&inline_, value) : Put32(&inline_, value);
      inline_.resize(4, 0);
      file.insert(file.end(), inline_.begin(), inline_.end());
    }
  }
  Put32(&file, 0);
  for (const TiffTag& tag : tags) {
    if (tag.values.size() * (tag.type == 3 ? 2 : 4) <= 4) continue;
    for (uint32_t value : tag.values)
      tag.type == 3 ? Put16(&file, value) : Put32(&file, value);
  }
  file.resize(file.size() + dataBytes, 0);
  return file;
}

// A TIFF of width x height grey pixels in samples separate planes.
Bytes PlanesTiff(uint32_t width, uint32_t height, uint32_t samples) {
  const uint32_t strips = samples;  // one strip of every line per plane
  return ClassicTiff({{256, 4, {width}},
                      {257, 4, {height}},
                      {258, 3, std::vector<uint32_t>(samples, 8)},
                      {259, 3, {1}},
                      {262, 3, {1}},
                      {273, 4, std::vector<uint32_t>(strips, 0)},
                      {277, 3, {samples}},
                      {278, 4, {height}},
                      {279, 4, std::vector<uint32_t>(strips, width * height)},
                      {284, 3, {2}}},
                     1024);
}

// A PNG chunk with its CRC.
void PutChunk(Bytes* file, const char* type, const Bytes& body) {
  PutBig32(file, static_cast<uint32_t>(body.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  file->insert(file->end(), typed.begin(), typed.end());
  PutBig32(file, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG whose header declares the size; its data holds a few lines only.
Bytes DeclaredPng(uint32_t width, uint32_t height, uint8_t colourType) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBig32(&header, width);
  PutBig32(&header, height);
  header.insert(header.end(), {8, colourType, 0, 0, 0});
  PutChunk(&file, "IHDR", header);
  const Bytes lines(4096, 0);
  Bytes packed(compressBound(static_cast<uLong>(lines.size())));
  uLongf size = static_cast<uLongf>(packed.size());
  compress(packed.data(), &size, lines.data(), static_cast<uLong>(lines.size()));
  packed.resize(size);
  PutChunk(&file, "IDAT", packed);
  PutChunk(&file, "IEND", {});
  return file;
}

// A small progressive grey JPEG whose frame header then claims the size.
Bytes DeclaredProgressiveJpeg(const std::string& path, uint16_t width, uint16_t height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct encoder;
  jpeg_error_mgr errors;
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  jpeg_stdio_dest(&encoder, file);
  encoder.image_width = 16;
  encoder.image_height = 16;
  encoder.input_components = 1;
  encoder.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&encoder);
  jpeg_simple_progression(&encoder);
  jpeg_start_compress(&encoder, TRUE);
  Bytes row(16, 128);
  while (encoder.next_scanline < encoder.image_height) {
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&encoder, &pointer, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  std::fclose(file);
  Bytes bytes = testing::ReadBytes(path);
  for (size_t i = 0; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC2) {
      bytes[i + 5] = static_cast<uint8_t>(height >> 8);
      bytes[i + 6] = static_cast<uint8_t>(height);
      bytes[i + 7] = static_cast<uint8_t>(width >> 8);
      bytes[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return bytes;
}

struct ProgramRun {
  int exitCode = -1;
  std::string errors;
  long peakKilobytes = 0;
};

// Runs corvane-print on one input and measures its peak memory.
ProgramRun Print(const fs::path& directory, const std::string& input) {
  const std::string errors = (directory / "stderr.txt").string();
  const std::string output = (directory / "out.prn").string();
  std::vector<std::string> args = {
      CORVANE_PRINT_PROGRAM, input, "--resolution", "150", "--quiet", "-o", output};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ProgramRun run;
  pid_t pid = 0;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakKilobytes = usage.ru_maxrss;
  std::ifstream in(errors);
  run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

TEST(ImageBombs, AreRefusedWithExitStatusThreeWithinTheMemoryCap) {
  TemporaryDirectory directory;
  struct Case {
    const char* name;
    Bytes bytes;
    const char* says;
  };
  const std::string jpegScratch = directory.File("small.jpg");
  const Case cases[] = {
      // A line per plane was allocated for every one of them: 64 GiB.
      {"planes.tif", PlanesTiff(1u << 20, 1, 65535), "too many samples per pixel (65535"},
      // Ten gigabytes of pixels, in a few hundred bytes.
      {"huge.tif", PlanesTiff(60000, 60000, 3), "too large to print"},
      {"huge.png", DeclaredPng(100000, 100000, 2), "too large to print"},
      // 867 MB of RGB fits the cap, but the 1.16 GB of RGBA decoded before
      // compositing does not.
      {"alpha.png", DeclaredPng(17000, 17000, 6), "too large to print"},
      // 400 MB of grey fits, but not with 800 MB of coefficients beside it.
      {"progressive.jpg", DeclaredProgressiveJpeg(jpegScratch, 20000, 20000), "too large to print"},
      {"huge.ppm",
       [] {
         const std::string header = "P6\n60000 60000\n255\n";
         Bytes bytes(header.begin(), header.end());
         bytes.resize(bytes.size() + 300, 0);
         return bytes;
       }(),
       "too large to print"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = directory.File(c.name);
    testing::WriteBytes(path, c.bytes);
    EXPECT_LT(c.bytes.size(), size_t{1} << 20) << "not a bomb: the file itself is large";
    const ProgramRun run = Print(directory.path(), path);
    EXPECT_EQ(run.exitCode, kExitUnreadable) << run.errors;
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    EXPECT_LT(run.peakKilobytes * 1024, static_cast<long>(kMaxImageMemoryBytes))
        << "peak memory " << run.peakKilobytes << " KiB";
    EXPECT_FALSE(fs::exists(directory.path() / "out.prn"));
  }
}

}  // namespace
}  // namespace corvane::print
