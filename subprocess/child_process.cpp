// SPDX-License-Identifier: Apache-2.0
// Starting, stopping and reaping helper programs. The child is made with
// fork and, between fork and exec, calls only async-signal-safe functions
// on memory prepared before the fork: this process has other threads.
#include "subprocess/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>

extern char** environ;

namespace corvane::process {
namespace {

// The children that run now: their process group and scratch folder.
struct Listed {
  pid_t group;
  std::string scratch;
};
std::mutex listMutex;
std::vector<Listed>& ListedChildren() {
  static auto* children = new std::vector<Listed>();  // outlives static destructors
  return *children;
}

void List(pid_t group, const std::string& scratch) {
  std::lock_guard lock(listMutex);
  ListedChildren().push_back({group, scratch});
}

void Unlist(pid_t group) {
  std::lock_guard lock(listMutex);
  auto& children = ListedChildren();
  std::erase_if(children, [group](const Listed& child) { return child.group == group; });
}

void CloseDescriptor(int* descriptor) {
  if (*descriptor >= 0) close(*descriptor);
  *descriptor = -1;
}

void RemoveFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The program's path: as given when it names a folder, else the first
// executable of that name on PATH.
std::string FindProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = folders.find(':');
    // An empty entry is the current folder.
    const std::string_view folder = colon == 0 || folders.empty() ? "." : folders.substr(0, colon);
    std::string candidate(folder);
    candidate.append("/").append(program);
    struct stat status {};
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return {};
    folders.remove_prefix(colon + 1);
  }
}

bool IsTemporaryFolderVariable(const char* entry) {
  for (const char* name : {"TMPDIR=", "TMP=", "TEMP=", "TEMPDIR="}) {
    if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
  }
  return false;
}

// Moves a descriptor above the standard three, close-on-exec, so that the
// child's dup2 calls cannot overwrite one source with another.
int Above2(int descriptor) {
  if (descriptor < 0 || descriptor > 2) return descriptor;
  const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  close(descriptor);
  return moved;
}

// In the child, after fork: only async-signal-safe calls from here on.
// Sets a resource limit when one is asked for.
void Limit(int resource, uint64_t soft, uint64_t hard) {
  if (soft == 0) return;
  const rlimit limit{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
  setrlimit(resource, &limit);
}

// The limit on the program's address space, where this build sets one
// (kLimitsChildMemory).
void LimitAddressSpace(uint64_t bytes) {
  if constexpr (kLimitsChildMemory) Limit(RLIMIT_AS, bytes, bytes);
}

[[noreturn]] void BecomeChild(pid_t parent, int input, int output, int messages, int passed,
                              int report, const ChildSpec& spec, const char* path,
                              char* const* argv, char* const* envp) {
  setpgid(0, 0);
  Limit(RLIMIT_CPU, spec.cpuSeconds, spec.cpuSeconds + 1);
  // Killed when the starting thread ends; and if that already happened
  // between fork and here, nothing is left to work for.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  // Signals this process ignores or handles must not reach the program
  // ignored; and none stays blocked.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM}) {
    sigaction(signal, &defaults, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  int error = 0;
  if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(messages, 2) < 0 ||
      (passed >= 0 && dup2(passed, 3) < 0)) {
    error = errno;
  }
  if (error == 0) {
    // The report pipe goes above everything else kept; the rest is closed.
    const int first = passed >= 0 ? 4 : 3;
    const int moved = fcntl(report, F_DUPFD_CLOEXEC, first);
    if (moved >= 0) {
      report = moved;
      if (moved > first)
        close_range(static_cast<unsigned>(first), static_cast<unsigned>(moved - 1), 0);
      close_range(static_cast<unsigned>(moved + 1), ~0u, 0);
    }
    // The address space last: until the program replaces this process, it
    // is ours, and a sanitizer's runtime in it maps memory on its own calls.
    LimitAddressSpace(spec.memoryBytes);
    execve(path, argv, envp);
    error = errno;
  }
  while (write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

}  // namespace

std::unique_ptr<Child> Child::Start(const ChildSpec& spec, std::string* error, int* errorNumber) {
  int ignored = 0;
  if (errorNumber == nullptr) errorNumber = &ignored;
  *errorNumber = 0;
  const std::string path = FindProgram(spec.program);
  if (path.empty()) {
    *errorNumber = ENOENT;
    *error = "cannot start " + spec.program + ": not found on PATH";
    return nullptr;
  }

  std::string parent = spec.scratchParent;
  if (parent.empty()) {
    const char* temporary = std::getenv("TMPDIR");
    parent = temporary && *temporary ? temporary : "/tmp";
  }
  std::string scratch = parent + "/corvane-scratch-XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr) {
    *errorNumber = errno;
    *error = "cannot make a scratch folder in " + parent + ": " + std::strerror(errno) +
             " (set TMPDIR to a writable folder)";
    return nullptr;
  }

  // Everything the child needs, made before the fork.
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (!IsTemporaryFolderVariable(*entry)) environment.emplace_back(*entry);
  }
  for (const char* name : {"TMPDIR=", "TMP=", "TEMP="}) {
    std::string entry(name);
    entry.append(scratch);
    environment.push_back(std::move(entry));
  }
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = spec.arguments;
  if (arguments.empty()) arguments.push_back(spec.program);
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  int input = -1;
  int output[2] = {-1, -1}, messages[2] = {-1, -1}, report[2] = {-1, -1};
  auto cleanUp = [&] {
    CloseDescriptor(&input);
    for (int* pair : {output, messages, report}) {
      CloseDescriptor(&pair[0]);
      CloseDescriptor(&pair[1]);
    }
    RemoveFolder(scratch);
  };
  input = Above2(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (input < 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(messages, O_CLOEXEC) != 0 ||
      pipe2(report, O_CLOEXEC) != 0) {
    *errorNumber = errno;
    *error = "cannot start " + spec.program + ": " + std::strerror(errno);
    cleanUp();
    return nullptr;
  }
  for (int* pair : {output, messages, report}) {
    pair[0] = Above2(pair[0]);
    pair[1] = Above2(pair[1]);
  }
  int passed = spec.passedDescriptor;
  int passedCopy = -1;
  if (passed >= 0 && passed <= 3) {
    // Moved out of the way of the descriptors the child sets up.
    passedCopy = fcntl(passed, F_DUPFD_CLOEXEC, 4);
    passed = passedCopy;
  }
  // A larger pipe lets the child write a band of lines at a time instead
  // of waiting for each 64 KiB to be read (failure keeps the default).
  if (spec.outputPipeBytes > 0) fcntl(output[1], F_SETPIPE_SZ, spec.outputPipeBytes);

  const pid_t self = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    BecomeChild(self, input, output[1], messages[1], passed, report[1], spec, path.c_str(),
                argv.data(), envp.data());
  }
  const int forkError = errno;
  if (passedCopy >= 0) close(passedCopy);
  if (pid < 0) {
    *errorNumber = forkError;
    *error = "cannot start " + spec.program + ": " + std::strerror(forkError);
    cleanUp();
    return nullptr;
  }
  // Also here, so that the group exists before anyone signals it.
  setpgid(pid, pid);
  CloseDescriptor(&report[1]);
  CloseDescriptor(&input);
  CloseDescriptor(&output[1]);
  CloseDescriptor(&messages[1]);

  int childError = 0;
  ssize_t got;
  do {
    got = read(report[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  CloseDescriptor(&report[0]);
  if (got == static_cast<ssize_t>(sizeof childError)) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    *errorNumber = childError;
    *error = "cannot run " + path + ": " + std::strerror(childError);
    cleanUp();
    return nullptr;
  }

  std::unique_ptr<Child> child(new Child());
  child->pid_ = pid;
  child->group_ = pid;
  child->output_ = output[0];
  child->messages_ = messages[0];
  child->scratch_ = std::move(scratch);
  List(pid, child->scratch_);
  return child;
}

Child::~Child() {
  Kill();
  Wait();
}

void Child::CloseOutput() {
  CloseDescriptor(&output_);
}

void Child::CloseMessages() {
  CloseDescriptor(&messages_);
}

int Child::TakeOutput() {
  return std::exchange(output_, -1);
}

int Child::TakeMessages() {
  return std::exchange(messages_, -1);
}

void Child::Kill() {
  std::lock_guard lock(reaping_);
  if (pid_.load() > 0) kill(-group_, SIGKILL);
}

int Child::Wait() {
  CloseOutput();
  CloseMessages();
  const pid_t pid = pid_.load();
  if (pid > 0) {
    // Waited for without reaping first: while the child is not reaped its
    // group's number cannot be reused, so whatever it started is stopped
    // with it, and nothing else.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(reaping_);
    kill(-group_, SIGKILL);
    Unlist(group_);
    int status = 0;
    pid_t done;
    do {
      done = waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    status_ = done < 0 ? -1 : status;
    pid_.store(-1);
    RemoveFolder(scratch_);
  }
  return status_;
}

void KillEveryChild() {
  std::lock_guard lock(listMutex);
  for (const Listed& child : ListedChildren())
    kill(-child.group, SIGKILL);
}

void RemoveEveryScratchFolder() {
  std::lock_guard lock(listMutex);
  for (const Listed& child : ListedChildren())
    RemoveFolder(child.scratch);
}

std::string DescribeWaitStatus(int status) {
  if (status < 0) return "an unknown status";
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace corvane::process
