// SPDX-License-Identifier: Apache-2.0
// Shared by corvane-print's tests: the page sources' helpers (a temporary
// directory per test, files written into it, whole pages read from a
// source), corvane-print run as a user runs it, PDFs of our own and
// requests of a given size in pixels.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "open_page_source.h"
#include "page_source.h"
#include "page_source_test_support.h"

extern char** environ;

namespace corvane::print::testing {

struct ProgramRun {
  int exitCode = -1;
  std::string errors;
};

// Runs corvane-print with the arguments, its standard error in a file of
// the directory; its exit code and what it said.
inline ProgramRun RunProgram(const std::filesystem::path& directory,
                             const std::vector<std::string>& args) {
  const std::string errors = (directory / "stderr.txt").string();
  std::vector<std::string> all = {CORVANE_PRINT_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ProgramRun run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(errors);
  run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

// A PDF of our own: the objects' bodies in order (object i + 1 is
// objects[i]; the first is the catalogue), its cross-reference counted here.
inline std::string PdfOfObjects(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::string entry = std::to_string(offset);
    pdf += std::string(10 - entry.size(), '0') + entry + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A stream object's body.
inline std::string PdfStream(const std::string& dictionary, const std::string& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A one-page PDF of width x height points whose page draws `content`; its
// resources name Helvetica-Bold /F1 and, when the profiles are given, the
// ICC-based colour spaces /RGBICC and /CMYKICC.
inline std::string OnePagePdf(int width, int height, const std::string& content,
                              const std::vector<uint8_t>& rgbProfile = {},
                              const std::vector<uint8_t>& cmykProfile = {}) {
  std::string spaces;
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "",
      PdfStream("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"};
  if (!rgbProfile.empty()) {
    objects.push_back(
        PdfStream("/N 3 /Alternate /DeviceRGB", std::string(rgbProfile.begin(), rgbProfile.end())));
    spaces += " /RGBICC [/ICCBased " + std::to_string(objects.size()) + " 0 R]";
  }
  if (!cmykProfile.empty()) {
    objects.push_back(PdfStream("/N 4 /Alternate /DeviceCMYK",
                                std::string(cmykProfile.begin(), cmykProfile.end())));
    spaces += " /CMYKICC [/ICCBased " + std::to_string(objects.size()) + " 0 R]";
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
               std::to_string(height) +
               "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> /ColorSpace <<" + spaces +
               " >> >> >>";
  return PdfOfObjects(objects);
}

// A request whose page is exactly width x height pixels at 254 dpi (ten
// pixels to the millimetre).
inline RenderRequest RequestOfPixels(int width, int height, Placement placement = Placement::Fit) {
  RenderRequest request;
  request.resolution = 254;
  request.paper = Paper{"test", width / 10.0, height / 10.0};
  request.placement = placement;
  return request;
}

}  // namespace corvane::print::testing
