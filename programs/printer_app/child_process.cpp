// SPDX-License-Identifier: Apache-2.0
// posix_spawn with pipes; every descriptor of ours is close-on-exec, so the
// child inherits only the three it is given.
#include "printer_app/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

// SpawnChild starts a helper and hands back its pid with the read ends of two pipes, to be read
// before the same ChildProcess goes to WaitChild, which closes them and reaps the child. The raw
// wait status it returns is turned into text by DescribeStatus. CloseFd leaves -1 behind, so
// closing the same field twice does nothing.
extern char** environ;

namespace corvane::printer_app {
namespace {

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

bool SpawnChild(const std::string& program, const std::vector<std::string>& argv,
                ChildProcess* child, std::string* error) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + strerror(errno);
    // When only the second pipe fails, the first is open and has to be closed; when the first
    // fails, its ends are still -1 and CloseFd skips them.
    CloseFd(&out[0]);
    CloseFd(&out[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // Nothing else of the server (its sockets, other jobs' files) reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  const int result =
      program.find('/') == std::string::npos
          ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), environ)
          : posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds a write end, reading the pipe never reaches end of file, even after the
  // child exits.
  CloseFd(&out[1]);
  CloseFd(&err[1]);
  if (result != 0) {
    *error = "cannot start " + program + ": " + strerror(result);
    CloseFd(&out[0]);
    CloseFd(&err[0]);
    return false;
  }
  child->pid = pid;
  child->output = out[0];
  child->errors = err[0];
  return true;
}

int WaitChild(ChildProcess* child) {
  // Closing before waiting keeps a child blocked on a full pipe from hanging waitpid: its write
  // fails instead. Output not read by now is lost.
  CloseFd(&child->output);
  CloseFd(&child->errors);
  if (child->pid < 0) return -1;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(child->pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  child->pid = -1;
  return done < 0 ? -1 : status;
}

std::string DescribeStatus(int status) {
  if (status < 0) return "unknown status";
  // A raw status of 256 gives "exit status 1"; 15 gives "signal 15".
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace corvane::printer_app
