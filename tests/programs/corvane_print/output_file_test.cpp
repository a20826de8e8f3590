// SPDX-License-Identifier: Apache-2.0
// The output of corvane-print: bytes reach the file in order, every failed
// write is seen with its reason, and a file takes the stream only when it is
// complete (or kept): an existing file survives a failed job.
#include "output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>

namespace corvane::print {
namespace {

namespace fs = std::filesystem;

// Every test gets a fresh directory of its own, so names such as out.prn can recur between tests
// and a test can assert the exact list of files left behind.
class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal; afterwards it holds the real path.
    char pattern[] = "/tmp/corvane-output-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }
  fs::path directory_;
};

// Byte i is i mod 256, because the uint8_t counter wraps: byte 255 is 255 and byte 256 is 0 again.
std::vector<uint8_t> Bytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

// Stream buffer iterators take raw bytes, where formatted reading would skip values such as 10 and
// 32 as white space. A file that cannot be opened comes back as an empty vector, the same as an
// empty file.
std::vector<uint8_t> ReadBack(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(OutputFileTest, WritesSmallAndLargePiecesInOrder) {
  const fs::path path = directory_ / "out.prn";
  std::string error;
  auto file = OutputFile::Open(path, &error);
  ASSERT_TRUE(file) << error;
  // The copy is switched on before the first write, so that Copy() can be compared with the whole
  // stream.
  file->KeepCopy();
  std::vector<uint8_t> expected;
  // The sizes alternate between tiny and large, so small pieces that may sit in a buffer have to
  // come out before the large piece that follows. The last piece is empty, and its data() may be
  // null; Write still has to report success.
  for (size_t size : {size_t{3}, size_t{1} << 20, size_t{5}, size_t{300000}, size_t{0}}) {
    const std::vector<uint8_t> piece = Bytes(size);
    ASSERT_TRUE(file->Write(piece.data(), piece.size()));
    expected.insert(expected.end(), piece.begin(), piece.end());
  }
  // Nothing has been flushed explicitly yet, so the count has to cover bytes that Write accepted
  // and may still hold: 3 + 1048576 + 5 + 300000 = 1348584.
  EXPECT_EQ(file->BytesWritten(), expected.size());
  ASSERT_TRUE(file->Close()) << file->Error();
  EXPECT_EQ(ReadBack(path), expected);
  EXPECT_EQ(file->Copy(), expected);
}

TEST_F(OutputFileTest, AFullDeviceFailsWithItsReason) {
  std::string error;
  // /dev/full opens like any device but answers each write with ENOSPC, so the failure can only
  // show in Write or Flush.
  auto file = OutputFile::Open("/dev/full", &error);
  ASSERT_TRUE(file) << error;
  const std::vector<uint8_t> piece = Bytes(1000);
  // Buffered bytes fail when they are flushed; from then on every write fails.
  const bool written = file->Write(piece.data(), piece.size()) && file->Flush();
  // Either call may be the one that fails, depending on whether 1000 bytes stay in the buffer, so
  // only the combined result is checked.
  EXPECT_FALSE(written);
  EXPECT_NE(file->Error().find("No space left on device"), std::string::npos) << file->Error();
  EXPECT_FALSE(file->Write(piece.data(), piece.size()));
  EXPECT_FALSE(file->Close());
  EXPECT_NE(file->Discard(false).find("incomplete"), std::string::npos);
}

TEST_F(OutputFileTest, AClosedPipeFailsInsteadOfEndingTheProgram) {
  // The default action of SIGPIPE would end the test process; with the signal ignored, the write
  // fails with EPIPE and the reason can be read from Error().
  std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // With its only read end closed, the pipe refuses whatever is written to it.
  close(ends[0]);
  const std::string path = "/proc/self/fd/" + std::to_string(ends[1]);
  std::string error;
  auto file = OutputFile::Open(path, &error);
  // Opening through /proc/self/fd yields a separate descriptor, so the original can go. It is
  // closed before the assertion, so a failed Open does not leak it.
  close(ends[1]);
  ASSERT_TRUE(file) << error;
  const std::vector<uint8_t> piece = Bytes(10);
  EXPECT_FALSE(file->Write(piece.data(), piece.size()) && file->Flush());
  EXPECT_NE(file->Error().find("Broken pipe"), std::string::npos) << file->Error();
}

TEST_F(OutputFileTest, AnIncompleteStreamIsRemovedUnlessKept) {
  for (const bool keep : {false, true}) {
    const fs::path path = directory_ / (keep ? "kept.prn" : "removed.prn");
    std::string error;
    auto file = OutputFile::Open(path, &error);
    ASSERT_TRUE(file) << error;
    const std::vector<uint8_t> piece = Bytes(100);
    ASSERT_TRUE(file->Write(piece.data(), piece.size()));
    // Discard is called without a Close before it, and its message has to name the path whether
    // the file stays or goes.
    const std::string said = file->Discard(keep);
    EXPECT_EQ(fs::exists(path), keep) << said;
    EXPECT_NE(said.find(path.string()), std::string::npos) << said;
  }
}

// The files of a folder, hidden ones included.
std::vector<std::string> FilesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, so the names are sorted to make comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(OutputFileTest, AnExistingFileIsReplacedOnlyByACompleteStream) {
  const fs::path path = directory_ / "out.prn";
  const std::vector<uint8_t> before = {'o', 'l', 'd'};
  { std::ofstream(path, std::ios::binary).write("old", 3); }
  // Mode 0640 differs from 0600 and from the 0644 that a common umask of 022 gives, so a replacing
  // file that merely took a default mode would be noticed.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::vector<uint8_t> piece = Bytes(5000);
  struct Case {
    const char* what;
    bool complete;
    bool keep;
  };
  // Each round writes "old" again by truncating, which leaves the mode alone. The mode is set only
  // once, so later rounds also depend on the earlier replacement having kept it.
  for (const Case& c : {Case{"failed", false, false}, Case{"failed, kept", false, true},
                        Case{"complete", true, false}}) {
    SCOPED_TRACE(c.what);
    { std::ofstream(path, std::ios::binary).write("old", 3); }
    std::string error;
    auto file = OutputFile::Open(path, &error);
    ASSERT_TRUE(file) << error;
    // The flush matters: without it the old content could still be seen merely because the new
    // bytes were waiting in a buffer.
    ASSERT_TRUE(file->Write(piece.data(), piece.size()) && file->Flush());
    // Nothing of the new stream shows under the name while it is written.
    EXPECT_EQ(ReadBack(path), before);
    if (c.complete) {
      ASSERT_TRUE(file->Close()) << file->Error();
    } else {
      const std::string said = file->Discard(c.keep);
      EXPECT_NE(said.find(path.string()), std::string::npos) << said;
    }
    EXPECT_EQ(ReadBack(path), c.complete || c.keep ? piece : before);
    // The list includes hidden names, so a temporary file left beside out.prn would fail this in
    // the failed rounds as well as the complete one.
    EXPECT_EQ(FilesIn(directory_), std::vector<std::string>{"out.prn"});
    // The replacing file keeps the replaced one's permissions.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
}

TEST_F(OutputFileTest, ALinkKeepsPointingAtTheFileItNames) {
  const fs::path target = directory_ / "target.prn";
  const fs::path link = directory_ / "link.prn";
  std::ofstream(target) << "old";
  fs::create_symlink(target, link);
  std::string error;
  auto file = OutputFile::Open(link, &error);
  ASSERT_TRUE(file) << error;
  const std::vector<uint8_t> piece = Bytes(10);
  ASSERT_TRUE(file->Write(piece.data(), piece.size()));
  ASSERT_TRUE(file->Close()) << file->Error();
  // Renaming a new file over the link's own name would turn the link into a regular file and leave
  // the target with its old content; this check and the next catch both.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBack(target), piece);
}

TEST_F(OutputFileTest, AFileWeMayNotWriteIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const fs::path path = directory_ / "read-only.prn";
  std::ofstream(path) << "theirs";
  fs::permissions(path, fs::perms::owner_read);
  std::string error;
  // Renaming over a file needs write permission on the folder only, so a replacement could succeed
  // here; Open has to refuse because of the file's own mode.
  EXPECT_FALSE(OutputFile::Open(path, &error));
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(ReadBack(path), (std::vector<uint8_t>{'t', 'h', 'e', 'i', 'r', 's'}));
}

TEST_F(OutputFileTest, AWritableFileInAFolderThatTakesNoNewFilesIsWrittenInPlace) {
  if (geteuid() == 0) GTEST_SKIP() << "root may make files in any folder";
  const fs::path folder = directory_ / "closed";
  fs::create_directory(folder);
  const fs::path path = folder / "out.prn";
  std::ofstream(path) << "old";
  // Read and execute without write lets out.prn be opened but no entry be created, renamed or
  // removed. It is set after the file exists, since creating it needs the write permission.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const std::vector<uint8_t> piece = Bytes(100);
  for (const bool complete : {true, false}) {
    std::string error;
    auto file = OutputFile::Open(path, &error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->Write(piece.data(), piece.size()));
    if (complete) {
      ASSERT_TRUE(file->Close()) << file->Error();
      EXPECT_EQ(ReadBack(path), piece);
    } else {
      // With no separate new file to drop, Discard has to say that the output itself was written
      // in place.
      EXPECT_NE(file->Discard(false).find("written in place"), std::string::npos);
    }
  }
  // TearDown cannot delete out.prn while its folder is closed to changes, so the permission is
  // given back first.
  fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(OutputFileTest, OutputsThatCannotBeOpenedSayWhy) {
  struct Case {
    std::string path;
    const char* reason;
  };
  // The first path exists but is a folder; the second fails because its parent folder does not
  // exist. Both messages must carry the path as well as the system's reason.
  const Case cases[] = {
      {directory_.string(), "Is a directory"},
      {(directory_ / "missing" / "out.prn").string(), "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(OutputFile::Open(c.path, &error));
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace corvane::print
