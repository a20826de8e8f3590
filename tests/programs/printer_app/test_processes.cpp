// SPDX-License-Identifier: Apache-2.0
// posix_spawn, pipes and /proc for the server tests.
#include "test_processes.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

// Starts and stops child programs, captures their output, talks to a server on loopback and
// searches /proc for processes. RunProgram runs a program to its end, while a server goes through
// FreeLoopbackPort, StartProgram, WaitForPort, HttpGet and StopProgram in that order. Both ways of
// starting share Spawn, and the waits measure their deadlines with Now. Children must be reaped
// once, by whichever function sees them end.
extern char** environ;

namespace corvane::printer_app::testing {
namespace {

// The monotonic clock keeps deadlines right when the system time is changed.
double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The pointers refer into strings, which must outlive them and stay unmodified. The closing null
// marks the end of the list for exec.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The environment with the extra entries, which replace variables of the
// same name.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Names are compared up to the '=': an extra HOME=/tmp drops an inherited HOME=/root.
    for (const std::string& x : extra)
      replaced |= x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            int outputFd, const std::string& cwd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Reading standard input gives end of file at once, so a child cannot hang waiting for a
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
  // Must follow the two dup2 actions, since it closes outputFd itself along with other inherited
  // descriptors from 3 up.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Changes directory in the child alone; the test process stays where it is.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // exec wants writable char pointers, so the const arguments are copied first.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = Environment(extraEnv);
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  pid_t pid = -1;
  const int result =
      posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns an error number rather than setting errno.
  return result == 0 ? pid : -1;
}

// A file of /proc, or "" when it cannot be read: the process may end while
// it is read (a stream would throw then).
std::string ReadProcFile(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(got));
  close(fd);
  // A failed read drops what came before it, so callers don't parse half a file.
  return got < 0 ? "" : text;
}

}  // namespace

bool RunResult::Succeeded() const {
  // Exit code 0 is required: death by a signal, a timeout or a program that did not start all
  // count as failure.
  return !timedOut && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads until the pipe closes, then reaps the child. Output collected before a timeout is kept.
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     int timeoutSeconds, const std::string& cwd) {
  RunResult run;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return run;
  const pid_t pid = Spawn(argv, env, fds[1], cwd);
  // The parent's write end must go, or read would not see end of file after the child exits.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    run.output = "cannot start " + argv[0];
    return run;
  }
  const double deadline = Now() + timeoutSeconds;
  char buffer[4096];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    // Worked out afresh on every pass, so steady output cannot extend the limit: 59.5 seconds into
    // 60 leaves 500 ms.
    const int wait = static_cast<int>((deadline - Now()) * 1000);
    if (wait <= 0) {
      run.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    // Covers both a timeout and an interrupting signal; the deadline check above decides which it
    // was.
    if (poll(&p, 1, wait) <= 0) continue;
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    // Zero means that all copies of the write end are closed, including those held by the child's
    // own children.
    if (got <= 0) break;
    run.output.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  int status = 0;
  // Runs after a kill too, so no zombie is left behind.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = status;
  return run;
}

pid_t StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& logPath) {
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log < 0) return -1;
  const pid_t pid = Spawn(argv, env, log, "");
  // The child has its own copies as descriptors 1 and 2.
  close(log);
  return pid;
}

// pid must be a running child of this process. Don't pass on the -1 of a failed StartProgram: kill
// takes that as every process it may signal.
int StopProgram(pid_t pid, int timeoutSeconds) {
  kill(pid, SIGTERM);
  const double deadline = Now() + timeoutSeconds;
  int status = 0;
  while (Now() < deadline) {
    // WNOHANG polls without blocking, and a match also reaps the child.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    usleep(20000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel to choose a free port, which getsockname then reads back.
  addr.sin_port = 0;
  socklen_t size = sizeof addr;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0) {
    port = ntohs(addr.sin_port);
  }
  // Nothing reserves the port after this, so the server should be started soon. The result is -1
  // if binding failed.
  close(fd);
  return port;
}

bool WaitForPort(int port, pid_t pid, int timeoutSeconds) {
  const double deadline = Now() + timeoutSeconds;
  while (Now() < deadline) {
    int status = 0;
    // A server that died ends the wait early. The child is reaped here, so its pid must not be
    // waited for or signalled again.
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    // A fresh socket for each try, as one whose connect failed can't portably be reused.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (up) return true;
    usleep(50000);
  }
  return false;
}

HttpReply HttpGet(int port, const std::string& path, int timeoutSeconds) {
  HttpReply reply;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return reply;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return reply;
  }
  // HTTP/1.0 with Connection: close asks the server to mark the end of the body by closing.
  const std::string request = "GET " + path +
                              " HTTP/1.0\r\nHost: localhost:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    close(fd);
    return reply;
  }
  std::string response;
  const double deadline = Now() + timeoutSeconds;
  char buffer[4096];
  for (;;) {
    const int wait = static_cast<int>((deadline - Now()) * 1000);
    pollfd p{fd, POLLIN, 0};
    // Bytes already received are discarded, leaving status 0.
    if (wait <= 0 || poll(&p, 1, wait) <= 0) {
      close(fd);
      return reply;  // no complete answer in time
    }
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    response.append(buffer, static_cast<size_t>(got));
    // A reply with a length is complete once that much has come (the
    // server may keep the connection open after it).
    const size_t headerEnd = response.find("\r\n\r\n");
    const size_t length = response.find("\r\nContent-Length: ");
    // The length must lie before headerEnd so that text in the body can't match. For "HTTP/1.1 200
    // OK", "Content-Length: 5" and body "hello", length is 15, the digit is at 15 + 18 = 33,
    // headerEnd is 34, and 43 - 34 - 4 = 5 bytes complete the reply.
    if (headerEnd != std::string::npos && length != std::string::npos && length < headerEnd &&
        response.size() - headerEnd - 4 >=
            std::strtoul(response.c_str() + length + 18, nullptr, 10)) {
      break;
    }
  }
  close(fd);
  // "HTTP/1.1 200 OK\r\n...\r\n\r\nbody"
  const size_t space = response.find(' ');
  const size_t end = response.find("\r\n\r\n");
  if (response.rfind("HTTP/", 0) != 0 || space == std::string::npos || end == std::string::npos) {
    return reply;
  }
  // atoi stops at the space after the digits, so "200 OK" gives 200.
  reply.status = std::atoi(response.c_str() + space + 1);
  reply.body = response.substr(end + 4);
  return reply;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    // Names that are not numbers, such as "self", become 0 and are skipped.
    if (pid <= 0) continue;
    const std::string text = ReadProcFile("/proc/" + std::string(entry->d_name) + "/stat");
    // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
    const size_t close = text.rfind(')');
    // Also skips a process that ended before its file was read, since the text is then empty.
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    // From "42 (a b) S 7" the remainder is " S 7", giving state S and parent 7.
    rest >> state >> ppid;
    if (ppid == parent) children.push_back(pid);
  }
  closedir(proc);
  return children;
}

std::vector<pid_t> ProcessesMentioning(const std::string& text) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    // The test's own command line may hold the text, so it is left out.
    if (pid <= 0 || pid == getpid()) continue;
    const std::string args = ReadProcFile("/proc/" + std::string(entry->d_name) + "/cmdline");
    // Arguments in cmdline are separated by null bytes, so text with a space matches within one
    // argument and not across two.
    if (args.find(text) != std::string::npos) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

}  // namespace corvane::printer_app::testing
