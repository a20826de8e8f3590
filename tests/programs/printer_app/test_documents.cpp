// SPDX-License-Identifier: Apache-2.0
// The test documents.
#include "test_documents.h"

#include <jpeglib.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "test_processes.h"

namespace corvane::printer_app::testing {
namespace {

// Makes print input for the server tests. PostScript, JPEG and PNG files are written byte by byte
// here, while PDF and PWG raster come from running gs through RunProgram. WritePostScript has to
// run before MakePdf or MakePwgRaster is given its path; MakeWidePwgRaster needs no input file.
// The gs wrappers report failure as text, with an empty string for success.
std::string Points(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// The fixed options go in front because callers end with their input. -dBATCH and -dNOPAUSE make
// gs exit rather than wait at a prompt, which would use up the 60 seconds.
std::string Ghostscript(std::vector<std::string> args) {
  args.insert(args.begin(), {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"});
  const RunResult run = RunProgram(args, {}, 60);
  return run.Succeeded() ? "" : "gs failed: " + run.output;
}

}  // namespace

void WritePostScript(const std::string& path) {
  std::ofstream ps(path);
  const std::string w = Points(kA6WidthPoints);
  const std::string h = Points(kA6HeightPoints);
  // The ramp loop leaves x and y on the stack for rectfill: step 3 sets grey 0.3 and draws from y
  // = 3 * 30 + 40 = 130.
  ps << "%!PS-Adobe-3.0\n"
     << "%%BoundingBox: 0 0 " << static_cast<int>(kA6WidthPoints) << " "
     << static_cast<int>(kA6HeightPoints) << "\n"
     << "%%Pages: 2\n%%EndComments\n"
     << "<< /PageSize [" << w << " " << h << "] >> setpagedevice\n"
     << "%%Page: 1 1\n"
     << "0 1 1 setrgbcolor 0 340 " << w << " 50 rectfill\n"
     << "1 0 1 setrgbcolor 0 280 " << w << " 50 rectfill\n"
     << "1 1 0 setrgbcolor 0 220 " << w << " 50 rectfill\n"
     << "0 0 0 setrgbcolor 0 160 " << w << " 50 rectfill\n"
     << "/Helvetica findfont 18 scalefont setfont 20 100 moveto (Corvane test page) show\n"
     << "showpage\n"
     << "%%Page: 2 2\n"
     << "0 1 9 { dup 10 div setgray 30 mul 0 exch 40 add " << w << " 30 rectfill } for\n"
     << "showpage\n"
     << "%%EOF\n";
}

bool WriteJpeg(const std::string& path, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error handler must be in place before jpeg_create_compress, which may already report
  // through it. The standard handler exits the process on a fatal error, so false comes from fopen
  // or fclose alone.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Reads in_color_space to choose its defaults, so the input fields above must be set first.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  static const unsigned char kBands[4][3] = {
      {0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}};
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    const unsigned char* band = kBands[info.next_scanline * 4 / info.image_height];
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c)
        row[static_cast<size_t>(x) * 3 + c] = band[c];
    }
    JSAMPROW rows[1] = {row.data()};
    // Advances next_scanline, which ends the loop.
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Closing flushes buffered bytes, so a full disk can still show up here.
  return std::fclose(file) == 0;
}

namespace {

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string BigEndian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The length counts data alone, but the checksum covers type and data.
std::string PngChunk(const std::string& type, const std::string& data) {
  return BigEndian(static_cast<uint32_t>(data.size())) + type + data +
         BigEndian(Crc32(type + data));
}

}  // namespace

void WritePngHeaderOnly(const std::string& path, uint32_t width, uint32_t height) {
  // 8-bit RGB, deflate, adaptive filters, not interlaced.
  const std::string header =
      BigEndian(width) + BigEndian(height) + std::string("\x08\x02\0\0\0", 5);
  // A zlib stream of one stored block of 16 zero bytes.
  std::string idat("\x78\x01\x01\x10\x00\xef\xff", 7);
  // The pixel data stays at 16 bytes whatever width and height the header declares.
  idat += std::string(16, '\0');
  // The Adler-32 trailer: zero bytes leave the low sum at 1, and adding that 16 times makes the
  // high sum 16, or 0x10.
  idat += BigEndian(0x00100001u);
  std::ofstream(path, std::ios::binary)
      << "\x89PNG\r\n\x1a\n"
      << PngChunk("IHDR", header) << PngChunk("IDAT", idat) << PngChunk("IEND", "");
}

std::string MakePdf(const std::string& postscript, const std::string& pdf) {
  return Ghostscript({"-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, "-f", postscript});
}

std::string MakePwgRaster(const std::string& postscript, const std::string& raster, int dpi,
                          bool grey) {
  return Ghostscript({"-sDEVICE=pwgraster", grey ? "-dcupsColorSpace=18" : "-dcupsColorSpace=19",
                      "-dcupsBitsPerColor=8", "-r" + std::to_string(dpi), "-sOutputFile=" + raster,
                      "-f", postscript});
}

std::string MakeWidePwgRaster(const std::string& raster, int dpi, double widthPoints,
                              double heightPoints) {
  // The -c code takes the place of an input file and comes last. -dFIXEDMEDIA holds the page to
  // the given size: 720 points at 300 dpi is 3000 pixels across.
  return Ghostscript({"-sDEVICE=pwgraster", "-dcupsColorSpace=19", "-dcupsBitsPerColor=8",
                      "-r" + std::to_string(dpi), "-dDEVICEWIDTHPOINTS=" + Points(widthPoints),
                      "-dDEVICEHEIGHTPOINTS=" + Points(heightPoints), "-dFIXEDMEDIA",
                      "-sOutputFile=" + raster, "-c", "showpage"});
}

}  // namespace corvane::printer_app::testing
