// SPDX-License-Identifier: Apache-2.0
// A saved state read back after a stop: the jobs a stop interrupted end as
// aborted, a job saved twice is kept once, and ids go on past every job.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "printer_app/saved_state.h"

namespace corvane::printer_app {
namespace {

namespace fs = std::filesystem;

// Writes a state file by hand, with spooled documents and notes of started jobs beside it, runs
// RepairSavedState on them and checks the rewritten file as text. Read and JobLine fetch that
// text, both giving an empty string when there is nothing to find. The journal directory must be
// set before NoteJobStarted is called, and the notes must exist before the repair runs.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The Job line of a job id, or "".
std::string JobLine(const std::string& state, int id) {
  std::istringstream lines(state);
  // The closing quote makes the whole id match, so looking for 1 does not find id="10".
  const std::string key = "id=\"" + std::to_string(id) + "\"";
  for (std::string line; std::getline(lines, line);) {
    // The prefix keeps the Printer line, which also holds id="1", from being taken for job 1.
    if (line.rfind("Job ", 0) == 0 && line.find(key) != std::string::npos) return line;
  }
  return "";
}

TEST(SavedState, InterruptedJobsEndAsAbortedAndAreListedOnce) {
  char dir[] = "/tmp/corvane-saved-state.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string spool = std::string(dir) + "/spool";
  fs::create_directory(spool);
  const std::string document = spool + "/p00001j000000002-waiting.pdf";
  std::ofstream(document) << "%PDF";
  std::ofstream(spool + "/p00001j000000002-waiting.ipp") << "";
  std::ofstream(spool + "/p00001j000000004-started.pdf") << "%PDF";
  std::ofstream(spool + "/p00001j000000004-started.ipp") << "";
  const std::string file = std::string(dir) + "/state";
  // The temporary stream closes at the end of this statement, so the whole state is on disk before
  // the repair reads it. In IPP's numbering state 3 is pending, 5 processing, 8 aborted and 9
  // completed.
  std::ofstream(file) << "DefaultPrinterID 1\n"
                         "<Printer id=\"1\" name=\"office\" did=\"\" uri=\"file:///tmp\" "
                         "driver=\"corvane_a\">\n"
                         "NextJobId 6\n"
                         "Job id=\"1\" name=\"done\" username=\"u\" format=\"application/pdf\" "
                         "state=\"9\"\n"
                         "Job id=\"2\" name=\"waiting\" username=\"u\" format=\"application/pdf\" "
                         "filename=\""
                      << document
                      << "\" state=\"3\"\n"
                         "Job id=\"3\" name=\"printing\" username=\"u\" "
                         "format=\"application/pdf\" state=\"5\"\n"
                         "Job id=\"3\" name=\"printing\" username=\"u\" "
                         "format=\"application/pdf\" state=\"5\"\n"
                         "Job id=\"4\" name=\"started \\\"x\\\"\" username=\"u\" "
                         "format=\"application/pdf\" filename=\""
                      << spool
                      << "/p00001j000000004-started.pdf\" state=\"3\"\n"
                         "Job id=\"5\" name=\"gone\" username=\"u\" format=\"application/pdf\" "
                         "filename=\"/nonexistent/file.pdf\" state=\"3\"\n"
                         "</Printer>\n";
  // Job 4 was printing; job 9 too, started before the state held it.
  SetJobJournalDirectory(spool);
  // Job 4 is saved as pending and its document exists, just like job 2; only this note tells that
  // it had started.
  NoteJobStarted(1, 4, JobNote{"started", "u", "application/pdf", 100});
  // The state keeps one job per line, so the newline in this name must not reach the file; a space
  // is expected in its place.
  NoteJobStarted(1, 9, JobNote{"new\njob", "v", "image/jpeg", 200});

  StateRepair repair;
  std::string error;
  ASSERT_TRUE(RepairSavedState(file, spool, &repair, &error)) << error;
  SetJobJournalDirectory("");
  const std::string state = Read(file);
  EXPECT_EQ(repair.duplicates, 1);
  // Job 3 was processing, 4 has a note, 5 has lost its document and 9 is known from its note
  // alone. The second line of job 3 counts as a duplicate, not as another aborted job.
  EXPECT_EQ(repair.aborted, 4);  // 3, 4, 5 and 9
  struct Case {
    int id;
    const char* state;  // "" when the job is not listed
  };
  for (const Case& c : {Case{1, "9"}, Case{2, "3"}, Case{3, "8"}, Case{4, "8"}, Case{5, "8"},
                        Case{9, "8"}, Case{6, ""}}) {
    SCOPED_TRACE(c.id);
    const std::string line = JobLine(state, c.id);
    if (!*c.state) {
      EXPECT_EQ(line, "");
      continue;
    }
    EXPECT_NE(line.find(std::string("state=\"") + c.state + "\""), std::string::npos) << line;
  }
  EXPECT_NE(JobLine(state, 4).find("name=\"started \\\"x\\\"\""), std::string::npos);
  EXPECT_NE(JobLine(state, 9).find("name=\"new job\""), std::string::npos);
  EXPECT_NE(JobLine(state, 9).find("created=\"200\""), std::string::npos);
  // Job 9 is the highest id, so the next is 10, although the saved state said 6; keeping 6 would
  // in time hand out 9 again.
  EXPECT_NE(state.find("NextJobId 10\n"), std::string::npos) << state;
  size_t threes = 0;
  // JobLine stops at the first match, so a job listed twice shows only by counting.
  for (size_t at = state.find("id=\"3\""); at != std::string::npos;
       at = state.find("id=\"3\"", at + 1))
    ++threes;
  EXPECT_EQ(threes, 1u);
  // The notes are gone, and nothing is left half written.
  for (const auto& entry : fs::directory_iterator(spool))
    EXPECT_EQ(entry.path().filename().string().rfind("printing-", 0), std::string::npos);
  EXPECT_FALSE(fs::exists(file + ".tmp"));

  // A second read finds nothing more to repair.
  ASSERT_TRUE(RepairSavedState(file, spool, &repair, &error)) << error;
  // The same StateRepair is passed again, so its counts must be those of this run and not add up.
  EXPECT_EQ(repair.aborted, 0);
  EXPECT_EQ(repair.duplicates, 0);
  EXPECT_EQ(Read(file), state);

  EXPECT_FALSE(RepairSavedState(std::string(dir) + "/missing", spool, &repair, &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace corvane::printer_app
