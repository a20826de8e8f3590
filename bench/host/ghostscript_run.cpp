// SPDX-License-Identifier: Apache-2.0
// Ghostscript is started as its own process, found on the PATH, with
// fixed arguments (no shell) and its output streams closed off.
#include "ghostscript_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

// POSIX leaves this declaration to the program; it is passed on so that gs inherits the caller's
// environment.
extern char** environ;

namespace corvane_bench {

bool RenderWithGhostscript(const std::string& postScriptPath, int width, int height,
                           std::string* error) {
  // -dNOPAUSE and -dBATCH keep gs from waiting at showpage or for further commands. -g counts
  // device pixels, so at -r600 a width of 4800 is an 8 inch page.
  std::vector<std::string> args = {"gs",
                                   "-q",
                                   "-dNOPAUSE",
                                   "-dBATCH",
                                   "-dSAFER",
                                   "-sDEVICE=bitcmyk",
                                   "-dGrayValues=256",
                                   "-g" + std::to_string(width) + "x" + std::to_string(height),
                                   "-r600",
                                   "-sOutputFile=/dev/null",
                                   postScriptPath};
  std::vector<char*> argv;
  // These pointers borrow the strings' own buffers, so args must stay unchanged until the spawn
  // call has returned.
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The redirections apply in the child only; reading standard input there gives end of file at
  // once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "gs", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    *error = "cannot start gs (install the ghostscript package)";
    return false;
  }
  int status = 0;
  // Blocks until gs ends. WEXITSTATUS means something only after a normal exit, hence the order;
  // death by a signal counts as failure.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "gs failed to render " + postScriptPath;
    return false;
  }
  return true;
}

}  // namespace corvane_bench
