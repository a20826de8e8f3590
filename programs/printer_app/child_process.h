// SPDX-License-Identifier: Apache-2.0
// Running a helper program without a shell: an argument vector, standard
// input from /dev/null, standard output and standard error into pipes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvane::printer_app {

struct ChildProcess {
  pid_t pid = -1;
  int output = -1;  // read end of the child's standard output
  int errors = -1;  // read end of the child's standard error
};

// Starts program (looked up on PATH when it has no '/') with argv (argv[0]
// included). Returns false with *error set when it cannot be started.
bool SpawnChild(const std::string& program, const std::vector<std::string>& argv,
                ChildProcess* child, std::string* error);

// Closes the pipes that are still open and waits for the child. Returns its
// exit status as waitpid gives it, or -1.
int WaitChild(ChildProcess* child);

// A description of a wait status: "exit status 1", "signal 15".
std::string DescribeStatus(int status);

}  // namespace corvane::printer_app
