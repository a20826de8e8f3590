// SPDX-License-Identifier: Apache-2.0
// JPEG images written here with libjpeg: grey, YCbCr and CMYK (with and
// without the Adobe marker's inversion) read back as grey, RGB and CMYK
// ink, with their ICC profile and resolution; damaged files refused.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// jpeglib.h needs size_t and FILE before it.
#include <jpeglib.h>

#include "decoded_image.h"
#include "page_source_test_support.h"

namespace corvane::print {
namespace {

using testing::TemporaryDirectory;

// One kind of JPEG file and what reading it must give. The length of colour is also the number of
// components handed to the encoder, and expected holds one pixel in the layout of format. Tests
// that do not compare pixels leave expected empty.
struct JpegLayout {
  const char* name;
  J_COLOR_SPACE input;   // the samples given to the encoder
  J_COLOR_SPACE stored;  // the colour space in the file
  bool adobeMarker;
  std::vector<uint8_t> colour;  // the stored samples of every pixel
  PixelFormat format;
  std::vector<uint8_t> expected;  // what the reader delivers
};

// Writes a flat image of one colour, or of noise when noise is set.
void WriteJpeg(const std::string& path, const JpegLayout& layout, int width, int height,
               const std::vector<uint8_t>& profile = {}, bool noise = false) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // A fatal assertion returns from this function alone, and the calling test carries on. It also
  // requires the function to return void.
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct encoder;
  jpeg_error_mgr errors;
  // The standard error handler ends the process on a fatal encoder error, so no call below needs
  // its result checked.
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  jpeg_stdio_dest(&encoder, file);
  encoder.image_width = static_cast<JDIMENSION>(width);
  encoder.image_height = static_cast<JDIMENSION>(height);
  encoder.input_components = static_cast<int>(layout.colour.size());
  encoder.in_color_space = layout.input;
  // The order matters here. The defaults are derived from in_color_space, so that is set first.
  // They also choose a stored colour space, so the wanted one is set after them.
  // jpeg_set_colorspace in turn decides on the Adobe marker, so the layout's choice must come last
  // to take effect.
  jpeg_set_defaults(&encoder);
  jpeg_set_colorspace(&encoder, layout.stored);
  jpeg_set_quality(&encoder, 95, TRUE);
  encoder.write_Adobe_marker = layout.adobeMarker ? TRUE : FALSE;
  // Unit 1 means dots per inch. The two densities differ so that a reader that swaps the axes is
  // caught. They reach the file through the JFIF header, which libjpeg writes for grey and YCbCr
  // only.
  encoder.density_unit = 1;
  encoder.X_density = 300;
  encoder.Y_density = 150;
  jpeg_start_compress(&encoder, TRUE);
  // libjpeg accepts extra markers between the start of compression and the first scanline, so the
  // profile has to be written here.
  if (!profile.empty()) {
    jpeg_write_icc_profile(&encoder, profile.data(), static_cast<unsigned>(profile.size()));
  }
  std::vector<uint8_t> row(static_cast<size_t>(width) * layout.colour.size());
  // A fixed start value makes the noise the same in every run. Noise compresses badly, which gives
  // the damage tests enough coded data to cut.
  uint32_t state = 12345;
  while (encoder.next_scanline < encoder.image_height) {
    for (size_t i = 0; i < row.size(); ++i) {
      state = state * 1103515245u + 12345u;
      // Samples are interleaved, so the index modulo the component count picks the component. The
      // noise takes the top byte of the state, because the low bits of such a generator repeat
      // quickly.
      row[i] = noise ? static_cast<uint8_t>(state >> 24) : layout.colour[i % layout.colour.size()];
    }
    JSAMPROW pointer = row.data();
    // This call advances next_scanline, which ends the loop.
    jpeg_write_scanlines(&encoder, &pointer, 1);
  }
  // Finishing writes out the buffered data and the end marker, so it must come before the file is
  // closed.
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  std::fclose(file);
}

class JpegImagesTest : public ::testing::TestWithParam<JpegLayout> {};

// Writes a flat image, reads it back and compares sample by sample. The tolerance of 3 allows for
// the loss of JPEG compression and colour conversion.
TEST_P(JpegImagesTest, DeliversTheColourOfEveryPixel) {
  const JpegLayout& layout = GetParam();
  TemporaryDirectory directory;
  const std::string path = directory.File("image.jpg");
  WriteJpeg(path, layout, 24, 16);
  SourceFailure failure;
  auto images = OpenJpegImages(path, &failure);
  ASSERT_TRUE(images) << failure.message;
  DecodedImage image;
  ASSERT_TRUE(images->NextImage(&image, &failure)) << failure.message;
  ASSERT_EQ(image.format, layout.format);
  EXPECT_EQ(image.width, 24);
  EXPECT_EQ(image.height, 16);
  // Only JFIF files (grey and YCbCr) state a resolution.
  const bool jfif = layout.stored == JCS_GRAYSCALE || layout.stored == JCS_YCbCr;
  EXPECT_DOUBLE_EQ(image.dpiX, jfif ? 300 : 0);
  EXPECT_DOUBLE_EQ(image.dpiY, jfif ? 150 : 0);
  const size_t samples = layout.expected.size();
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    // A flat colour survives compression to within a step or two.
    ASSERT_NEAR(image.pixels[i], layout.expected[i % samples], 3) << "sample " << i;
  }
  // After the single image, false with an empty message means the end of the input; a failure
  // would carry a message.
  EXPECT_FALSE(images->NextImage(&image, &failure));
  EXPECT_TRUE(failure.message.empty());
}

// For the Adobe cases the expected ink is 255 minus the stored sample: 245, 55, 225, 255 become
// 10, 200, 30, 0. For YCCK the encoder is still given CMYK and converts it itself, and black 155
// becomes 100. The plain CMYK file has no marker, so its samples must come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    ColourSpaces, JpegImagesTest,
    ::testing::Values(
        JpegLayout{"Grey", JCS_GRAYSCALE, JCS_GRAYSCALE, false, {100}, PixelFormat::Gray8, {100}},
        JpegLayout{
            "YCbCr", JCS_RGB, JCS_YCbCr, false, {200, 50, 100}, PixelFormat::Rgb8, {200, 50, 100}},
        // Files with an Adobe marker hold CMYK inverted: 255 is no ink.
        JpegLayout{"AdobeCmyk",
                   JCS_CMYK,
                   JCS_CMYK,
                   true,
                   {245, 55, 225, 255},
                   PixelFormat::Cmyk8,
                   {10, 200, 30, 0}},
        JpegLayout{"AdobeYcck",
                   JCS_CMYK,
                   JCS_YCCK,
                   true,
                   {245, 55, 225, 155},
                   PixelFormat::Cmyk8,
                   {10, 200, 30, 100}},
        JpegLayout{"PlainCmyk",
                   JCS_CMYK,
                   JCS_CMYK,
                   false,
                   {10, 200, 30, 0},
                   PixelFormat::Cmyk8,
                   {10, 200, 30, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds something that passes for an ICC profile: the header keeps the colour space at byte 16
// and the signature acsp at byte 36, so size must be at least 40. The other bytes follow a pattern
// that does not repeat within 256 bytes, so lost or shifted parts show up in a comparison.
std::vector<uint8_t> ProfileFor(const char* space, size_t size) {
  std::vector<uint8_t> profile(size);
  for (size_t i = 0; i < size; ++i)
    profile[i] = static_cast<uint8_t>(i * 31);
  std::memcpy(&profile[16], space, 4);
  std::memcpy(&profile[36], "acsp", 4);
  return profile;
}

TEST(JpegImages, KeepsAnIccProfileOfTheImagesColourSpace) {
  TemporaryDirectory directory;
  const JpegLayout rgb{"Rgb", JCS_RGB, JCS_YCbCr, false, {1, 2, 3}, PixelFormat::Rgb8, {}};
  // Large enough to be split over several APP2 markers.
  const std::vector<uint8_t> profile = ProfileFor("RGB ", 70000);
  const std::string profiled = directory.File("profiled.jpg");
  // One APP2 marker has room for 65519 profile bytes, so 70000 need two, and the reader must join
  // them in order to return the same bytes.
  WriteJpeg(profiled, rgb, 8, 8, profile);
  // A grey profile on a colour image would not load for separation.
  const std::string mismatched = directory.File("mismatched.jpg");
  WriteJpeg(mismatched, rgb, 8, 8, ProfileFor("GRAY", 200));

  SourceFailure failure;
  DecodedImage image;
  auto images = OpenJpegImages(profiled, &failure);
  ASSERT_TRUE(images && images->NextImage(&image, &failure)) << failure.message;
  EXPECT_EQ(image.iccProfile, profile);
  // A profile that does not match is dropped, but the image itself must still be read.
  images = OpenJpegImages(mismatched, &failure);
  ASSERT_TRUE(images && images->NextImage(&image, &failure)) << failure.message;
  EXPECT_TRUE(image.iccProfile.empty());
}

// An EXIF block that records one orientation, in either byte order.
std::vector<uint8_t> ExifWithOrientation(int orientation, bool littleEndian) {
  // The block is 32 bytes long: 6 for the Exif prefix, 8 for the TIFF header, 2 for the entry
  // count, 12 for the entry and 4 for the next offset. Offsets inside it count from the TIFF
  // header, not from the prefix. The tests below rely on these positions.
  std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
  const auto put16 = [&](int value) {
    const uint8_t high = static_cast<uint8_t>(value >> 8), low = static_cast<uint8_t>(value);
    exif.push_back(littleEndian ? low : high);
    exif.push_back(littleEndian ? high : low);
  };
  // A 32-bit value is two 16-bit halves, and the byte order decides which half comes first as well
  // as the order inside each.
  const auto put32 = [&](int value) {
    if (littleEndian) {
      put16(value & 0xFFFF);
      put16(value >> 16);
    } else {
      put16(value >> 16);
      put16(value & 0xFFFF);
    }
  };
  exif.push_back(littleEndian ? 'I' : 'M');
  exif.push_back(littleEndian ? 'I' : 'M');
  put16(42);
  put32(8);  // the first directory follows the header
  put16(1);  // one entry: orientation, a SHORT
  put16(274);
  put16(3);
  put32(1);
  // The value field is four bytes wide, and a SHORT takes its first two in either byte order, so
  // the zero padding follows the value.
  put16(orientation);
  put16(0);
  put32(0);  // no next directory
  return exif;
}

// What one EXIF orientation must make of the stored 32 x 16 image whose top left quadrant is
// black. The place of the black quadrant and the size together tell all eight orientations apart.
struct OrientationCase {
  int orientation;
  int width, height;   // upright
  int blackX, blackY;  // the upright quadrant (0 or 1 across, down) that is black
};

class JpegOrientationTest : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(JpegOrientationTest, TurnsThePhotoUpright) {
  const OrientationCase& test = GetParam();
  TemporaryDirectory directory;
  const std::string path = directory.File("photo.jpg");
  // 32 x 16 as stored, black in its top left quadrant.
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct encoder;
    jpeg_error_mgr errors;
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file);
    encoder.image_width = 32;
    encoder.image_height = 16;
    encoder.input_components = 1;
    encoder.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&encoder);
    jpeg_start_compress(&encoder, TRUE);
    // Odd orientations are written little-endian and even ones big-endian, so the eight cases
    // exercise both byte orders.
    const std::vector<uint8_t> exif = ExifWithOrientation(test.orientation, test.orientation % 2);
    // As with any extra marker, this must follow the start of compression and precede the first
    // scanline. APP0 + 1 is APP1, where EXIF data lives.
    jpeg_write_marker(&encoder, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    std::vector<uint8_t> row(32);
    // The black quadrant ends at column 16 and row 8. Both are borders of 8 x 8 blocks, so
    // compression does not blur the edge.
    while (encoder.next_scanline < 16) {
      for (int x = 0; x < 32; ++x)
        row[x] = x < 16 && encoder.next_scanline < 8 ? 0 : 255;
      JSAMPROW pointer = row.data();
      jpeg_write_scanlines(&encoder, &pointer, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::fclose(file);
  }
  SourceFailure failure;
  auto images = OpenJpegImages(path, &failure);
  DecodedImage image;
  ASSERT_TRUE(images && images->NextImage(&image, &failure)) << failure.message;
  ASSERT_EQ(image.width, test.width);
  ASSERT_EQ(image.height, test.height);
  for (int quadrantY = 0; quadrantY < 2; ++quadrantY) {
    for (int quadrantX = 0; quadrantX < 2; ++quadrantX) {
      // Samples the centre of each quadrant: for a width of 32 these are columns 8 and 24, for a
      // height of 16 rows 4 and 12. The limits 40 and 215 leave room for compression loss.
      const int x = test.width / 4 + quadrantX * test.width / 2;
      const int y = test.height / 4 + quadrantY * test.height / 2;
      const bool black = quadrantX == test.blackX && quadrantY == test.blackY;
      const int value = image.Row(y)[x];
      EXPECT_TRUE(black ? value < 40 : value > 215)
          << "quadrant " << quadrantX << "," << quadrantY << " is " << value;
    }
  }
}

// Orientations 5 to 8 swap the sides, so 32 x 16 becomes 16 x 32. Orientation 6, for example, is a
// quarter turn clockwise and takes the stored top left to the top right.
INSTANTIATE_TEST_SUITE_P(
    ExifOrientations, JpegOrientationTest,
    ::testing::Values(OrientationCase{1, 32, 16, 0, 0}, OrientationCase{2, 32, 16, 1, 0},
                      OrientationCase{3, 32, 16, 1, 1}, OrientationCase{4, 32, 16, 0, 1},
                      OrientationCase{5, 16, 32, 0, 0}, OrientationCase{6, 16, 32, 1, 0},
                      OrientationCase{7, 16, 32, 1, 1}, OrientationCase{8, 16, 32, 0, 1}));

TEST(ExifOrientation, IsOneWhenAbsentOrUnreadable) {
  const std::vector<uint8_t> good = ExifWithOrientation(6, false);
  EXPECT_EQ(ExifOrientation(good.data(), good.size()), 6);
  // Dropping 8 of the 32 bytes leaves 24, and the orientation value would start at byte 24.
  EXPECT_EQ(ExifOrientation(good.data(), good.size() - 8), 1);  // the entry cut short
  // Valid orientations run from 1 to 8, so 9 counts as unreadable.
  std::vector<uint8_t> outOfRange = ExifWithOrientation(9, true);
  EXPECT_EQ(ExifOrientation(outOfRange.data(), outOfRange.size()), 1);
  std::vector<uint8_t> farDirectory = good;
  // Byte 13 is the low byte of the big-endian directory offset, which turns from 8 into 255 in a
  // block of 32 bytes.
  farDirectory[13] = 0xFF;  // the directory's offset points past the block
  EXPECT_EQ(ExifOrientation(farDirectory.data(), farDirectory.size()), 1);
  // Here a TIFF header is present, but the Exif prefix in front of it is not.
  const uint8_t notExif[] = "JFIF\0\0MM\0*\0\0\0\x08";
  EXPECT_EQ(ExifOrientation(notExif, sizeof notExif), 1);
}

// Damages one good file in four ways and expects a refusal with a fitting message. Noise keeps the
// file large, so that half of it ends inside the image data.
TEST(JpegImages, RefusesTruncatedAndCorruptFiles) {
  TemporaryDirectory directory;
  const JpegLayout rgb{"Rgb", JCS_RGB, JCS_YCbCr, false, {0, 0, 0}, PixelFormat::Rgb8, {}};
  const std::string whole = directory.File("whole.jpg");
  WriteJpeg(whole, rgb, 64, 64, {}, true);
  const std::vector<uint8_t> bytes = testing::ReadBytes(whole);
  ASSERT_GT(bytes.size(), 2000u);

  const std::string truncated = directory.File("truncated.jpg");
  testing::WriteBytes(truncated,
                      std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
  const std::string headerOnly = directory.File("header-only.jpg");
  // Twenty bytes hold the start marker (2) and the JFIF segment (18), so the file ends before any
  // frame header.
  testing::WriteBytes(headerOnly, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20));
  // A frame header whose sample precision no JPEG has.
  std::vector<uint8_t> garbage = bytes;
  for (size_t i = 0; i + 4 < garbage.size(); ++i) {
    // FF C0 starts a baseline frame header. After the marker come two length bytes, the precision
    // at i + 4, the height at i + 5 and the width at i + 7.
    if (garbage[i] == 0xFF && garbage[i + 1] == 0xC0) {
      garbage[i + 4] = 3;
      break;
    }
  }
  const std::string corrupt = directory.File("corrupt.jpg");
  testing::WriteBytes(corrupt, garbage);
  // A frame header that claims 65000 x 65000 pixels.
  std::vector<uint8_t> huge = bytes;
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      // Height and width are both overwritten, high byte first: FD E8 is 253 * 256 + 232 = 65000.
      // The coded data stays as small as before, so the refusal has to come from the claimed size.
      for (size_t at : {i + 5, i + 7}) {
        huge[at] = 0xFD;
        huge[at + 1] = 0xE8;
      }
      break;
    }
  }
  const std::string tooLarge = directory.File("huge.jpg");
  testing::WriteBytes(tooLarge, huge);

  const struct {
    std::string path;
    const char* says;
  } cases[] = {{truncated, "truncated JPEG"},
               {headerOnly, "JPEG"},
               {corrupt, "corrupt JPEG"},
               {tooLarge, "too large"}};
  for (const auto& test : cases) {
    SourceFailure failure;
    auto images = OpenJpegImages(test.path, &failure);
    // Opening succeeds even for these files; the damage is reported by NextImage, which must also
    // leave the image without pixels.
    ASSERT_TRUE(images);
    DecodedImage image;
    EXPECT_FALSE(images->NextImage(&image, &failure)) << test.path;
    EXPECT_EQ(failure.exitCode, kExitUnreadable);
    EXPECT_NE(failure.message.find(test.says), std::string::npos) << failure.message;
    EXPECT_TRUE(image.pixels.empty());
  }
}

// The entropy-coded data of a baseline JPEG: from after its scan header
// to its end marker.
std::pair<size_t, size_t> ScanData(const std::vector<uint8_t>& bytes) {
  // FF DA starts the scan header. Its two length bytes count themselves but not the marker, so the
  // data begins at i + 2 + length; a length of 12 gives i + 14. The end leaves out the two-byte
  // end marker. Without a scan header the result is an empty range at 0.
  for (size_t i = 0; i + 3 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
      const size_t start = i + 2 + (size_t{bytes[i + 2]} << 8 | bytes[i + 3]);
      return {start, bytes.size() - 2};
    }
  }
  return {0, 0};
}

TEST(JpegImages, AFileOfMetadataMarkersIsRefusedBeforeLibjpegKeepsThem) {
  TemporaryDirectory directory;
  const JpegLayout grey{"Gray", JCS_GRAYSCALE, JCS_GRAYSCALE, false, {0}, PixelFormat::Gray8, {}};
  const std::string small = directory.File("small.jpg");
  WriteJpeg(small, grey, 8, 8);
  const std::vector<uint8_t> bytes = testing::ReadBytes(small);
  // 300 APP1 markers of 64 KiB after the start of the image: 19 MiB that
  // libjpeg would keep, in a file no larger.
  for (const int markers : {4, 300}) {
    SCOPED_TRACE(std::to_string(markers) + " markers");
    // The two bytes of the start marker stay in front, the padding goes between them and the rest
    // of the file.
    std::vector<uint8_t> padded(bytes.begin(), bytes.begin() + 2);
    for (int i = 0; i < markers; ++i) {
      // The length FF FF is 65535 and includes its own two bytes, so 0xFFFD bytes of content
      // follow.
      padded.insert(padded.end(), {0xFF, 0xE1, 0xFF, 0xFF});
      padded.resize(padded.size() + 0xFFFD, 'x');
    }
    padded.insert(padded.end(), bytes.begin() + 2, bytes.end());
    const std::string path = directory.File("padded.jpg");
    testing::WriteBytes(path, padded);
    SourceFailure failure;
    auto images = OpenJpegImages(path, &failure);
    ASSERT_TRUE(images);
    DecodedImage image;
    const bool read = images->NextImage(&image, &failure);
    if (markers == 4) {
      EXPECT_TRUE(read) << failure.message;
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(failure.exitCode, kExitUnreadable);
      EXPECT_NE(failure.message.find("metadata markers"), std::string::npos) << failure.message;
    }
  }
}

TEST(JpegImages, DataCutShortAndClosedWithAnEndMarkerIsRefusedNotPrintedGrey) {
  // libjpeg fills what it cannot decode with grey and only warns: a photo
  // cut anywhere inside its data, with an end marker put back, would print
  // as a grey page.
  TemporaryDirectory directory;
  const std::string whole = directory.File("whole.jpg");
  for (const bool colour : {true, false}) {
    const JpegLayout layout =
        colour
            ? JpegLayout{"Rgb", JCS_RGB, JCS_YCbCr, false, {0, 0, 0}, PixelFormat::Rgb8, {}}
            : JpegLayout{"Gray", JCS_GRAYSCALE, JCS_GRAYSCALE, false, {0}, PixelFormat::Gray8, {}};
    WriteJpeg(whole, layout, 96, 80, {}, true);
    const std::vector<uint8_t> bytes = testing::ReadBytes(whole);
    const auto [start, end] = ScanData(bytes);
    // With more than 1000 bytes of data, neighbouring cuts lie at least 38 bytes apart, so all 26
    // fall on different places.
    ASSERT_GT(end, start + 1000) << "the test image has too little data";
    constexpr int kCuts = 26;
    for (int cut = 0; cut < kCuts; ++cut) {
      // The product is formed before the division, which spreads the cuts evenly. Cut 0 leaves no
      // coded data at all, and the last one keeps 25/26 of it.
      const size_t at = start + (end - start) * static_cast<size_t>(cut) / kCuts;
      SCOPED_TRACE(std::string(layout.name) + ", cut at byte " + std::to_string(at));
      std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + static_cast<long>(at));
      // FF D9 is the end marker. With it in place the file looks complete from its markers, so the
      // reader has to notice the missing data itself.
      damaged.push_back(0xFF);
      damaged.push_back(0xD9);
      const std::string path = directory.File("damaged.jpg");
      testing::WriteBytes(path, damaged);
      SourceFailure failure;
      auto images = OpenJpegImages(path, &failure);
      ASSERT_TRUE(images) << failure.message;
      DecodedImage image;
      EXPECT_FALSE(images->NextImage(&image, &failure));
      EXPECT_EQ(failure.exitCode, kExitUnreadable);
      EXPECT_NE(failure.message.find("corrupt JPEG"), std::string::npos) << failure.message;
    }
    // The whole file still reads.
    SourceFailure failure;
    // The damaged copies go to a path of their own, so this file is untouched. Reading it shows
    // that the refusals above come from the cuts and not from the noise image.
    auto images = OpenJpegImages(whole, &failure);
    DecodedImage image;
    ASSERT_TRUE(images && images->NextImage(&image, &failure)) << failure.message;
  }
}

}  // namespace
}  // namespace corvane::print
