// SPDX-License-Identifier: Apache-2.0
// Test support: scratch directories, raster files and child processes.
#include "filter_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

// POSIX leaves this declaration to the program. ChildEnvironment reads it, because posix_spawn is
// given an explicit environment.
extern char** environ;

namespace corvane::cups::testing {

ScratchDir::ScratchDir() {
  // mkdtemp replaces the X's in place, so the pattern has to be a writable string and is the
  // directory's real name only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-cups-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error_code, remove_all reports a failed removal here instead of throwing out of the
  // destructor, which would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

cups_page_header2_t MakeHeader(unsigned width, unsigned height, cups_cspace_t space,
                               cups_order_t order, unsigned dpi) {
  cups_page_header2_t header;
  // Fields not set below, MediaType and cupsInteger among them, must read as zero: tests check
  // that a header which says nothing gives no setting.
  std::memset(&header, 0, sizeof header);
  // Any space other than the three tested here counts as three colours, so a new one- or
  // four-colour space needs its own line.
  unsigned colours = 3;
  if (space == CUPS_CSPACE_SW || space == CUPS_CSPACE_K) colours = 1;
  if (space == CUPS_CSPACE_CMYK) colours = 4;
  header.HWResolution[0] = header.HWResolution[1] = dpi;
  // Whole points, rounded down: 64 pixels at 100 dpi give 4608 / 100 = 46. A dpi of 0 would divide
  // by zero.
  header.PageSize[0] = width * 72 / dpi;
  header.PageSize[1] = height * 72 / dpi;
  header.cupsWidth = width;
  header.cupsHeight = height;
  header.cupsBitsPerColor = 8;
  // A chunky pixel holds all its colours (24 bits for RGB), a banded one a single colour (8 bits).
  // The bytes per line are the same in both orders: 64 RGB pixels take 192.
  header.cupsBitsPerPixel = order == CUPS_ORDER_CHUNKED ? 8 * colours : 8;
  header.cupsBytesPerLine = width * colours;
  header.cupsColorOrder = order;
  header.cupsColorSpace = space;
  header.cupsNumColors = colours;
  header.NumCopies = 1;
  return header;
}

void PaintPattern(int page, unsigned y, uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    // Blank bands between inked ones, and a diagonal so that every colour
    // and every part of the line varies.
    const bool blank = (y / 8 + static_cast<unsigned>(page)) % 5 == 3;
    bytes[i] =
        blank ? 0 : static_cast<uint8_t>((i * 7 + y * 3 + static_cast<unsigned>(page) * 50) % 256);
  }
}

std::vector<uint8_t> WriteRaster(const std::vector<cups_page_header2_t>& pages, cups_mode_t mode,
                                 const LinePainter& paint) {
  char name[] = "/tmp/corvane-raster-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  cups_raster_t* raster = cupsRasterOpen(fd, mode);
  int page = 0;
  // Each header is copied because cupsRasterWriteHeader2 takes a pointer to a header that is not
  // const.
  for (cups_page_header2_t header : pages) {
    if (!cupsRasterWriteHeader2(raster, &header)) throw std::runtime_error("header not written");
    // The buffer lasts for the whole page, so a painter that leaves bytes alone sends those of the
    // line before.
    std::vector<uint8_t> line(header.cupsBytesPerLine);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      if (paint) {
        paint(page, y, line.data());
      } else {
        PaintPattern(page, y, line.data(), line.size());
      }
      if (cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine) !=
          header.cupsBytesPerLine)
        throw std::runtime_error("line not written");
    }
    ++page;
  }
  // cupsRasterClose does not close the descriptor it was given, hence the separate close. The file
  // is then read back by name before it is unlinked.
  cupsRasterClose(raster);
  close(fd);
  std::vector<uint8_t> bytes = ReadFile(name);
  unlink(name);
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector too, so callers cannot tell it from an
  // empty file.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {

int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::filesystem::path& out, const std::filesystem::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets an empty standard input, so it can neither wait for the test's own input nor
  // read from it.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The pointers borrow the strings of argv and env, which must stay unchanged until posix_spawn
  // returns. Both lists end in a null pointer, as exec requires.
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env)
    envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  // Unlike posix_spawnp this does not search PATH, so the first argument must be the path of the
  // program.
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // Death by a signal becomes -1, so a crash cannot pass for the exit code 1 that tests of refused
  // input expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The environment a test child gets: ours, less what would change what it
// does.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Without this, a PPD set in the developer's shell would reach the filter, and the library
    // directory that RunFilter adds would stand in the list twice.
    if (text.starts_with("PPD=") || text.starts_with("CORVANE_LIBRARY_DIR=")) continue;
    env.push_back(text);
  }
  return env;
}

}  // namespace

FilterRun RunFilter(const ScratchDir& dir, const std::filesystem::path& raster,
                    const std::string& options, const std::string& ppd,
                    const std::filesystem::path& output, const std::string& copies) {
  std::vector<std::string> env = ChildEnvironment();
  env.push_back("CORVANE_LIBRARY_DIR=" CORVANE_TEST_LIBRARY_DIR);
  if (!ppd.empty()) env.push_back("PPD=" + ppd);
  const auto out = output.empty() ? dir / "filter.out" : output;
  const auto err = dir / "filter.err";
  FilterRun run;
  // The order is that of every CUPS filter: job, user, title, copies, options, file.
  run.exitCode =
      Spawn({CORVANE_TEST_FILTER, "1", "tester", "test job", copies, options, raster.string()}, env,
            out, err);
  // When the caller names the output, it is not read back and run.output stays empty.
  if (output.empty()) run.output = ReadFile(out);
  const std::vector<uint8_t> messages = ReadFile(err);
  run.messages.assign(messages.begin(), messages.end());
  return run;
}

std::string MessagesOf(const std::string& messages, const std::string& level) {
  std::string found;
  size_t start = 0;
  while (start < messages.size()) {
    size_t end = messages.find('\n', start);
    // A last line without a newline still counts, and is returned with one added.
    if (end == std::string::npos) end = messages.size();
    const std::string line = messages.substr(start, end - start);
    if (line.starts_with(level + ": ")) found += line + "\n";
    start = end + 1;
  }
  return found;
}

int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& outputFile) {
  // Standard error goes to its own file beside the output, so the output file holds only what the
  // program printed.
  return Spawn(argv, ChildEnvironment(), outputFile, outputFile.string() + ".err");
}

}  // namespace corvane::cups::testing
