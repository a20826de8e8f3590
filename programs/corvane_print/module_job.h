// SPDX-License-Identifier: Apache-2.0
// The module as corvane-print drives it: the build found beside the program
// (or given by path), and the job whose pieces go to the output file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corvane/host/module.h"
#include "output_file.h"
#include "print_pipeline.h"

namespace corvane::print {

// Where the family's build is looked for: the program's own directory, the
// library directory of its install (../lib) and of its build tree.
std::vector<std::string> LibraryDirectories();

// Loads the build: the given path, or the family's library from
// LibraryDirectories(). Nothing, with *error set, when it does not load.
std::unique_ptr<host::ModuleLibrary> LoadModule(host::Family family, const std::string& path,
                                                std::string* error);

// One job of the module, page by page, written to the output.
class ModuleJob : public PageWriter {
 public:
  ModuleJob(const host::ModuleLibrary& module, const JobSettings& settings, OutputFile& output);

  bool Begin(int16_t modelIdentifier);
  bool BeginPage() override;
  bool WriteLine(const LineInput& line) override;
  bool EndPage() override;
  bool Finish();
  std::string Error() const override;
  uint64_t BytesWritten() const override { return output_.BytesWritten(); }

 private:
  JobSettings settings_;
  OutputFile& output_;
  host::StreamWriter writer_;
};

}  // namespace corvane::print
