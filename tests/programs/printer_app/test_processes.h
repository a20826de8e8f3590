// SPDX-License-Identifier: Apache-2.0
// Running the programs a server test needs (the printer application,
// ipptool, Ghostscript) with argument vectors, and watching processes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvane::printer_app::testing {

struct RunResult {
  int status = -1;  // as waitpid gives it; -1 when it could not run
  bool timedOut = false;
  std::string output;  // standard output and standard error together
  bool Succeeded() const;
};

// Runs argv[0] (looked up on PATH) with extra NAME=VALUE environment
// entries, in cwd when given; kills it after timeoutSeconds.
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     int timeoutSeconds, const std::string& cwd = "");

// Starts argv[0] in the background with its output into logPath. Returns its
// process id, or -1.
pid_t StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& logPath);

// Sends SIGTERM and waits up to timeoutSeconds; a process still running is
// killed. Returns the wait status, or -1 when it had to be killed.
int StopProgram(pid_t pid, int timeoutSeconds);

// A loopback TCP port nothing listens on right now.
int FreeLoopbackPort();

// Waits until something accepts connections on 127.0.0.1:port, while pid
// runs.
bool WaitForPort(int port, pid_t pid, int timeoutSeconds);

// An HTTP/1.0 GET of path from 127.0.0.1:port: the status code (0 when no
// answer came within timeoutSeconds) and the body.
struct HttpReply {
  int status = 0;
  std::string body;
};
HttpReply HttpGet(int port, const std::string& path, int timeoutSeconds);

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid);

// The processes whose command line contains text.
std::vector<pid_t> ProcessesMentioning(const std::string& text);

}  // namespace corvane::printer_app::testing
