// SPDX-License-Identifier: Apache-2.0
// Helper programs under control: what a child sees (its scratch folder, its
// process group, its descriptors), that it and everything it starts are
// stopped with it, that it does not outlive the thread that started it, and
// that its scratch folder goes when it is reaped. The children are small
// shell scripts.
#include "subprocess/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "subprocess/stop_request.h"

namespace corvane::process {
namespace {

namespace fs = std::filesystem;

// All the child writes on its standard output.
std::string ReadAll(int descriptor) {
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = read(descriptor, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<size_t>(got));
  return text;
}

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Whether a process is gone (or a zombie), waiting up to a generous bound.
bool EndsWithinSeconds(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field, name, state;
    stat >> field >> name >> state;
    if (state == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class ChildProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-child-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::unique_ptr<Child> StartShell(const std::string& script, int passed = -1) {
    ChildSpec spec;
    spec.program = "sh";
    spec.arguments = {"sh", "-c", script};
    spec.passedDescriptor = passed;
    spec.scratchParent = directory_.string();
    std::string error;
    auto child = Child::Start(spec, &error);
    EXPECT_TRUE(child) << error;
    return child;
  }

  fs::path directory_;
};

TEST_F(ChildProcessTest, TheChildWorksInAPrivateScratchFolderThatGoesWithIt) {
  auto child = StartShell(
      "echo \"$TMPDIR\"; echo \"$TMP\"; echo \"$TEMP\"; stat -c '%a %u' \"$TMPDIR\"; "
      "echo x >\"$TMPDIR/left-behind\"");
  ASSERT_TRUE(child);
  const std::string scratch = child->ScratchFolder();
  const std::vector<std::string> lines = Lines(ReadAll(child->Output()));
  const int status = child->Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeWaitStatus(status);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], scratch);
  EXPECT_EQ(lines[1], scratch);
  EXPECT_EQ(lines[2], scratch);
  EXPECT_EQ(lines[3], "700 " + std::to_string(getuid()));
  EXPECT_EQ(fs::path(scratch).parent_path(), directory_);
  EXPECT_FALSE(fs::exists(scratch)) << "the scratch folder outlived the child";
}

TEST_F(ChildProcessTest, TheChildLeadsItsOwnGroupAndHoldsOnlyItsOwnDescriptors) {
  // A descriptor of ours that is not close-on-exec still does not reach it.
  const int opened = open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  const int leaked = fcntl(opened, F_DUPFD, 50);
  close(opened);
  ASSERT_GE(leaked, 50);
  const int passed = open((directory_ / "passed").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(write(passed, "passed-bytes", 12), 12);
  auto child = StartShell(
      "ps -o pgid= -p $$ | tr -d ' '; echo $$; ls /proc/$$/fd | sort -n | tr '\\n' ' '; echo; "
      "cat /dev/fd/3; echo; wc -c </dev/stdin",
      passed);
  close(leaked);
  close(passed);
  ASSERT_TRUE(child);
  const std::vector<std::string> lines = Lines(ReadAll(child->Output()));
  child->Wait();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], lines[1]) << "not the leader of its own process group";
  EXPECT_NE(lines[0], std::to_string(getpgrp()));
  // The shell's own descriptors beyond these (for ls's pipe) may come and
  // go; the child is started with exactly 0 to 3.
  EXPECT_EQ(lines[2].substr(0, 8), "0 1 2 3 ") << lines[2];
  EXPECT_EQ(lines[2].find(" " + std::to_string(leaked) + " "), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "passed-bytes");
  EXPECT_EQ(lines[4], "0") << "standard input is not empty";
}

TEST_F(ChildProcessTest, KillingTheChildStopsWhatItStartedToo) {
  auto child = StartShell("sleep 300 & echo $!; wait");
  ASSERT_TRUE(child);
  char line[32] = {};
  ASSERT_GT(read(child->Output(), line, sizeof line - 1), 0);
  const pid_t grandchild = static_cast<pid_t>(std::atoi(line));
  ASSERT_GT(grandchild, 0);
  child->Kill();
  const int status = child->Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << DescribeWaitStatus(status);
  EXPECT_TRUE(EndsWithinSeconds(grandchild, 10)) << "the grandchild survived";
}

TEST_F(ChildProcessTest, KillEveryChildStopsAllThatRun) {
  auto first = StartShell("sleep 300");
  auto second = StartShell("sleep 300");
  ASSERT_TRUE(first && second);
  KillEveryChild();
  for (Child* child : {first.get(), second.get()}) {
    const int status = child->Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << DescribeWaitStatus(status);
  }
}

TEST_F(ChildProcessTest, TheChildDoesNotOutliveTheThreadThatStartedIt) {
  // Nobody stops it: the kernel ends it when the starting thread ends, as
  // it does when this whole process is killed.
  std::unique_ptr<Child> child;
  std::thread starter([&] { child = StartShell("sleep 300"); });
  starter.join();
  ASSERT_TRUE(child);
  siginfo_t info{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    info.si_pid = 0;
    ended =
        waitid(P_PID, static_cast<id_t>(child->Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == child->Pid();
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(ended) << "the child outlived its thread";
  const std::string scratch = child->ScratchFolder();
  const int status = child->Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << DescribeWaitStatus(status);
  EXPECT_FALSE(fs::exists(scratch));
}

TEST_F(ChildProcessTest, AKillFromAnotherThreadEndsAWait) {
  // A cancel: one thread waits for the child, another stops it.
  auto child = StartShell("sleep 300");
  ASSERT_TRUE(child);
  int status = 0;
  std::thread waiter([&] { status = child->Wait(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  child->Kill();
  waiter.join();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << DescribeWaitStatus(status);
  child->Kill();  // after the reaping: nothing left to reach
}

TEST_F(ChildProcessTest, TheChildIsHeldToItsProcessorAndMemoryLimits) {
  struct Case {
    const char* what;
    std::string script;
    uint64_t cpuSeconds;
    uint64_t memoryBytes;
  };
  // The memory case asks for 256 MB of string at most, so that a limit
  // that does not hold costs little.
  const Case cases[] = {
      {"processor", "while :; do :; done", 1, 0},
      {"memory", "awk 'BEGIN { s = \"x\"; for (i = 0; i < 28; ++i) s = s s; print length(s) }'", 0,
       64u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A build that sets no address-space limit (ThreadSanitizer's) cannot
    // be held to one; the other builds test it.
    if (c.memoryBytes != 0 && !kLimitsChildMemory) continue;
    ChildSpec spec;
    spec.program = "sh";
    spec.arguments = {"sh", "-c", c.script};
    spec.scratchParent = directory_.string();
    spec.cpuSeconds = c.cpuSeconds;
    spec.memoryBytes = c.memoryBytes;
    std::string error;
    auto child = Child::Start(spec, &error);
    ASSERT_TRUE(child) << error;
    const pid_t pid = child->Pid();
    // Bounded, so that a limit that does not hold fails rather than hangs.
    if (!EndsWithinSeconds(pid, 20)) {
      child->Kill();
      ADD_FAILURE() << "the limit did not stop the child";
    }
    const std::string printed = ReadAll(child->Output());
    const int status = child->Wait();
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << DescribeWaitStatus(status) << ", printed " << printed;
    EXPECT_EQ(printed.find("268435456"), std::string::npos);
  }
}

TEST_F(ChildProcessTest, ProgramsThatCannotStartSayWhy) {
  const fs::path notExecutable = directory_ / "not-executable";
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  struct Case {
    std::string program;
    int errorNumber;
  };
  const Case cases[] = {
      {"corvane-no-such-program", ENOENT},
      {(directory_ / "missing").string(), ENOENT},
      {notExecutable.string(), EACCES},
  };
  for (const Case& c : cases) {
    ChildSpec spec;
    spec.program = c.program;
    spec.scratchParent = directory_.string();
    std::string error;
    int errorNumber = 0;
    EXPECT_FALSE(Child::Start(spec, &error, &errorNumber)) << c.program;
    EXPECT_EQ(errorNumber, c.errorNumber) << c.program << ": " << error;
    EXPECT_NE(error.find(c.program), std::string::npos) << error;
  }
  // No scratch folder is left by a child that never ran.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);
}

TEST(StopRequest, WakesAWaitAndLeavesReadyDescriptorsReady) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  StopRequest stop;
  EXPECT_FALSE(stop.Requested());
  ASSERT_EQ(write(ends[1], "x", 1), 1);
  EXPECT_EQ(WaitReadyOrStopped(ends[0], POLLIN, &stop), 1);
  char byte;
  ASSERT_EQ(read(ends[0], &byte, 1), 1);
  // Nothing to read: only the stop, from another thread, ends the wait.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.Request();
  });
  EXPECT_EQ(WaitReadyOrStopped(ends[0], POLLIN, &stop), 0);
  stopper.join();
  EXPECT_TRUE(stop.Requested());
  stop.Request();
  EXPECT_EQ(WaitReadyOrStopped(ends[0], POLLIN, &stop), 0);
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace corvane::process
