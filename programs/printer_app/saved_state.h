// SPDX-License-Identifier: Apache-2.0
// The saved state that survives a kill: written whole or not at all, and
// read back with every job that was printing ended.
//
// PAPPL 1.3 writes the state file in place, so a server killed while saving
// left it cut short and printers vanished on the next start. It saves a job
// as pending until the job ends, so a job a kill interrupted came back as
// pending and printed again, or, saved as processing, as a job that never
// ran and could not be cancelled, listed once more after every start.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace corvane::printer_app {

// Saves the state to file through file.tmp, synced and renamed into place:
// a reader finds the old state or the new one, never a part.
bool SaveStateAtomically(pappl_system_t* system, const std::string& file);

// Where job starts are noted while jobs print: the spool directory.
void SetJobJournalDirectory(const std::string& directory);
// What a note keeps of a job, for a state saved before the job was.
struct JobNote {
  std::string name;
  std::string username;
  std::string format;
  long long created = 0;
};

// A job thread has begun and has ended printing a job.
void NoteJobStarted(int printerId, int jobId, const JobNote& note);
void NoteJobEnded(int printerId, int jobId);

struct StateRepair {
  int aborted = 0;     // jobs a stop interrupted, or whose files are gone
  int duplicates = 0;  // a job saved twice
};

// Prepares a saved state for loading: a job that was printing when the
// server stopped (noted as started, or saved as processing), or a waiting
// job whose document or attributes are gone from spoolDirectory, is saved as
// aborted by the system, and so is a noted job the state did not hold yet
// (its printer's next job id moves past it); a job saved twice is kept once. The file is
// rewritten atomically when anything changed, and the notes are removed.
// Returns false with *error when the file cannot be read or written.
bool RepairSavedState(const std::string& file, const std::string& spoolDirectory,
                      StateRepair* repair, std::string* error);

}  // namespace corvane::printer_app
