// SPDX-License-Identifier: Apache-2.0
// Loading a build of the module at run time.
//
// A host never links the module: it opens the shared library the user
// names (or the family's library in the directories it searches), checks
// that all fourteen exports are there, so that a foreign or damaged
// library is refused before any job starts, and keeps the eight working
// ones.
#include <dlfcn.h>
#include <sys/stat.h>

#include <string_view>
#include <type_traits>

#include "corvane/host/module.h"

namespace corvane::host {
namespace {

// The six retired exports: a build must carry them, no host calls them.
constexpr const char* kRetiredExports[] = {"OutputInit",  "OutputProduce",  "OutputProduceTwo",
                                           "OutputFlush", "OutputFormFeed", "OutputComplete"};

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string LastLoaderError() {
  const char* message = dlerror();
  return message ? message : "unknown reason";
}

}  // namespace

std::unique_ptr<ModuleLibrary> ModuleLibrary::Load(const std::string& path, std::string* error) {
  if (path.empty()) {
    *error = "no module library named: give the path of libcorvane_a.so or libcorvane_b.so";
    return nullptr;
  }
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    *error = "cannot load the module library " + path + ": " + LastLoaderError();
    return nullptr;
  }
  std::unique_ptr<ModuleLibrary> library(new ModuleLibrary());
  library->handle_ = handle;  // closed by the destructor from here on
  library->path = path;

  std::string missing;
  auto find = [&](const char* name) -> void* {
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol) missing += missing.empty() ? name : std::string(", ") + name;
    return symbol;
  };
  // Function pointers from dlsym: POSIX guarantees the conversion.
  auto bind = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(find(name));
  };
  bind(library->Open, "OutputOpen");
  bind(library->InitTwo, "OutputInitTwo");
  bind(library->InitPart, "OutputInitPart");
  bind(library->ProduceThree, "OutputProduceThree");
  bind(library->CompleteThree, "OutputCompleteThree");
  bind(library->FlushThree, "OutputFlushThree");
  bind(library->FormFeedThree, "OutputFormFeedThree");
  bind(library->Close, "OutputClose");
  for (const char* name : kRetiredExports)
    find(name);
  if (!missing.empty()) {
    *error = path + " is not a build of the output module: it lacks the export" +
             (missing.find(',') == std::string::npos ? " " : "s ") + missing;
    return nullptr;
  }
  return library;
}

std::unique_ptr<ModuleLibrary> ModuleLibrary::LoadFamily(
    Family family, const std::vector<std::string>& directories, std::string* error) {
  const std::string file = "lib" + std::string(LibraryName(family)) + ".so";
  std::string searched;
  for (const std::string& directory : directories) {
    if (directory.empty()) continue;
    const std::string path = directory + (directory.back() == '/' ? "" : "/") + file;
    if (IsRegularFile(path)) return Load(path, error);
    searched += searched.empty() ? directory : ", " + directory;
  }
  *error = "found no " + file +
           (searched.empty() ? " (no directory to search was given)" : " in " + searched) +
           ": name the directory that holds the build of family " + std::string(FamilyName(family));
  return nullptr;
}

ModuleLibrary::~ModuleLibrary() {
  if (handle_) dlclose(handle_);
}

}  // namespace corvane::host
