// SPDX-License-Identifier: Apache-2.0
// Helper programs (Ghostscript) started so that nothing of theirs outlives
// the job or reaches past it:
//
//   - no shell: an argument vector, the program found on PATH beforehand;
//   - standard input from /dev/null (or a descriptor given as the input),
//     standard output and standard error into pipes, no other descriptor;
//   - a process group of its own, so that stopping it stops whatever it
//     started too;
//   - killed by the kernel when the thread that started it ends, also when
//     this process is killed outright (PR_SET_PDEATHSIG): start children
//     from a thread that outlives them;
//   - a private scratch folder (mode 0700, removed when the child is
//     reaped), which TMPDIR, TMP and TEMP name: a document cannot read or
//     leave files in a temporary folder shared with other programs.
//
// Every child is listed while it runs, so that a signal or a shutdown can
// stop them all at once (KillEveryChild).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::process {

struct ChildSpec {
  std::string program;                 // a path, or a name looked up on PATH
  std::vector<std::string> arguments;  // argv[0] first
  // A descriptor the child reads as descriptor 3 (for example a document
  // it opens as /dev/fd/3); -1 for none.
  int passedDescriptor = -1;
  // The size asked for the standard output pipe (0: the system's default).
  int outputPipeBytes = 0;
  // Where the scratch folder is made: empty for TMPDIR, or /tmp.
  std::string scratchParent;
  // Limits the kernel holds the child to (0: none): processor seconds, after
  // which it is stopped (SIGXCPU, then SIGKILL a second later), and bytes
  // of address space, beyond which its allocations fail.
  uint64_t cpuSeconds = 0;
  uint64_t memoryBytes = 0;
};

// Whether this build holds a child to memoryBytes. A ThreadSanitizer build
// does not: it has already reserved far more address space than any limit
// for its shadow memory, so every mapping its runtime made between the
// limit and the program's start would fail (and with it the start).
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kLimitsChildMemory = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kLimitsChildMemory = false;
#else
inline constexpr bool kLimitsChildMemory = true;
#endif
#else
inline constexpr bool kLimitsChildMemory = true;
#endif

class Child {
 public:
  // Starts the child. Nothing, with *error set and *errorNumber the errno
  // value (ENOENT when the program is not found), when it cannot start.
  static std::unique_ptr<Child> Start(const ChildSpec& spec, std::string* error,
                                      int* errorNumber = nullptr);
  // Kills the group if it still runs, reaps it and removes the scratch
  // folder.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_.load(); }
  // Read ends of the child's standard output and standard error, owned
  // here; -1 once closed.
  int Output() const { return output_; }
  int Messages() const { return messages_; }
  void CloseOutput();
  void CloseMessages();
  // Hands a read end over to the caller, who closes it; -1 afterwards here.
  int TakeOutput();
  int TakeMessages();
  const std::string& ScratchFolder() const { return scratch_; }

  // SIGKILL to the child's whole process group: safe to repeat, and to call
  // from another thread than the one that waits (a cancel).
  void Kill();
  // Closes the pipes, waits for the child, stops what is left of its group
  // and removes the scratch folder. Returns the wait status (as waitpid
  // gives it); later calls return the same.
  int Wait();
  bool Reaped() const { return pid_.load() < 0; }

 private:
  Child() = default;

  // The child's pid until it is reaped; reaping and killing hold the mutex,
  // so that a kill never reaches a group number the system has reused.
  std::atomic<pid_t> pid_{-1};
  std::mutex reaping_;
  pid_t group_ = -1;
  int output_ = -1;
  int messages_ = -1;
  int status_ = -1;
  std::string scratch_;
};

// SIGKILL to the process group of every child still listed. For a signal
// or a shutdown: callable from any thread (not from a signal handler).
void KillEveryChild();

// Removes the scratch folders of the children still listed, after
// KillEveryChild, when the process is about to end without reaping them.
void RemoveEveryScratchFolder();

// "exit status 1", "killed by signal 9".
std::string DescribeWaitStatus(int status);

}  // namespace corvane::process
