// SPDX-License-Identifier: Apache-2.0
// Finding the module's build and driving its job into the output file.
#include "module_job.h"

#include <unistd.h>

#include <climits>

namespace corvane::print {
namespace {

// The directory of the running program, from /proc/self/exe; empty when it
// cannot be read.
std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  if (size <= 0) return {};
  std::string program(path, static_cast<size_t>(size));
  const size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

}  // namespace

std::vector<std::string> LibraryDirectories() {
  const std::string directory = ProgramDirectory();
  if (directory.empty()) return {};
  std::vector<std::string> directories = {directory, directory + "/../lib"};
#ifdef CORVANE_PRINT_INSTALL_LIBRARY_DIR
  directories.push_back(directory + "/" CORVANE_PRINT_INSTALL_LIBRARY_DIR);
#endif
#ifdef CORVANE_PRINT_BUILD_LIBRARY_DIR
  // In the build tree the libraries lie where CMake put them, relative to
  // the program's own directory; an installed program never looks there.
  const std::string build = directory + "/" CORVANE_PRINT_BUILD_LIBRARY_DIR;
  if (access((build + "/CMakeCache.txt").c_str(), F_OK) == 0) directories.push_back(build);
#endif
  return directories;
}

std::unique_ptr<host::ModuleLibrary> LoadModule(host::Family family, const std::string& path,
                                                std::string* error) {
  if (!path.empty()) {
    // A bare name would make dlopen search the system's paths; a path is
    // always a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    auto module = host::ModuleLibrary::Load(file, error);
    if (!module) *error += " (check the path given with --library)";
    return module;
  }
  const std::vector<std::string> directories = LibraryDirectories();
  auto module = host::ModuleLibrary::LoadFamily(family, directories, error);
#if defined(CORVANE_PRINT_SONAME_A) && defined(CORVANE_PRINT_SONAME_B)
  // An install without the development package has only the versioned name.
  const char* versioned =
      family == host::Family::A ? CORVANE_PRINT_SONAME_A : CORVANE_PRINT_SONAME_B;
  for (size_t i = 0; !module && i < directories.size(); ++i) {
    const std::string file = directories[i] + "/" + versioned;
    if (access(file.c_str(), F_OK) == 0) module = host::ModuleLibrary::Load(file, error);
  }
#endif
  if (!module) {
    *error = "cannot find lib" + std::string(host::LibraryName(family)) +
             ".so beside the program or in its ../lib directory (" + *error +
             "); give its path with --library";
  }
  return module;
}

ModuleJob::ModuleJob(const host::ModuleLibrary& module, const JobSettings& settings,
                     OutputFile& output)
    : settings_(settings),
      output_(output),
      writer_(module,
              [&output](const uint8_t* data, size_t size) { return output.Write(data, size); }) {}

bool ModuleJob::Begin(int16_t modelIdentifier) {
  return writer_.BeginJob(settings_, modelIdentifier);
}

bool ModuleJob::BeginPage() {
  return writer_.BeginPage(settings_);
}

bool ModuleJob::WriteLine(const LineInput& line) {
  return writer_.WriteLine(line);
}

bool ModuleJob::EndPage() {
  // A page is handed on whole, so that a printer reading a pipe starts it
  // without waiting for the next.
  return writer_.EndPage() && output_.Flush();
}

bool ModuleJob::Finish() {
  return writer_.Finish();
}

std::string ModuleJob::Error() const {
  // A failed write is the cause of the writer's failure; say it first.
  if (!output_.Error().empty()) return output_.Error();
  return writer_.error();
}

}  // namespace corvane::print
