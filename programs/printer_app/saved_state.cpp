// SPDX-License-Identifier: Apache-2.0
// Atomic saves, notes of the jobs printing, and the repair at start-up.
#include "printer_app/saved_state.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

namespace corvane::printer_app {
namespace {

// Guards the directory below and is held through the file work too, so notes are written and
// removed one at a time.
std::mutex gJournalMutex;
// While this is empty no notes are kept, and NoteJobStarted and NoteJobEnded do nothing.
std::string gJournalDirectory;

constexpr const char* kStartedPrefix = "printing-";

// Printer 2 and job 15 give printing-2-15 in the directory. RepairSavedState reads both numbers
// back from the name, so the two must change together.
std::string StartedNote(const std::string& dir, int printerId, int jobId) {
  return dir + "/" + kStartedPrefix + std::to_string(printerId) + "-" + std::to_string(jobId);
}

// Any failure of stat counts as absent, not only a missing file.
bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Writes text to file through a synced temporary file renamed into place.
bool WriteAtomically(const std::string& file, const std::string& text, std::string* error) {
  // The temporary file sits beside the target, because rename replaces a file in one step only
  // within one file system.
  const std::string temporary = file + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  for (size_t at = 0; ok && at < text.size();) {
    const ssize_t wrote = write(fd, text.data() + at, text.size() - at);
    // An interrupted write is tried again from the same place. A short write moves on by what was
    // taken, and a result of zero ends the loop as a failure rather than repeating for ever.
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) at += static_cast<size_t>(wrote);
  }
  // The data must be on disk before the rename; otherwise a crash could leave the final name on an
  // incomplete file.
  ok = ok && fsync(fd) == 0;
  if (fd >= 0 && close(fd) != 0) ok = false;
  ok = ok && rename(temporary.c_str(), file.c_str()) == 0;
  if (!ok) {
    *error = "cannot write " + file + ": " + strerror(errno);
    unlink(temporary.c_str());
  }
  return ok;
}

// A line as PAPPL writes it: NAME followed by name="value" pairs, quotes and
// backslashes escaped with a backslash.
std::string OptionsLine(const std::string& name, int count, cups_option_t* options) {
  // An id of 7 under the name Job gives Job id="7". RepairSavedState parses such lines with
  // cupsParseOptions, which undoes the escaping.
  std::string line = name;
  for (int i = 0; i < count; ++i) {
    line += ' ';
    line += options[i].name;
    line += "=\"";
    for (const char* c = options[i].value; *c; ++c) {
      if (*c == '\\' || *c == '"') line += '\\';
      line += *c;
    }
    line += '"';
  }
  return line;
}

int IntOption(const char* name, int count, cups_option_t* options, int fallback) {
  const char* value = cupsGetOption(name, count, options);
  // A missing or empty value gives the fallback, while text that is not a number gives 0 through
  // atoi.
  return value && *value ? std::atoi(value) : fallback;
}

// Whether the spool directory holds PAPPL's attribute file of the job,
// p<printer>j<job>-<name>.ipp.
bool HasAttributeFile(const std::string& spool, int printerId, int jobId) {
  char prefix[64];
  // The numbers are padded with zeros to 5 and 9 digits, so printer 2 and job 15 look for names
  // starting p00002j000000015-.
  std::snprintf(prefix, sizeof prefix, "p%05dj%09d-", printerId, jobId);
  DIR* dir = opendir(spool.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".ipp") {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

bool SaveStateAtomically(pappl_system_t* system, const std::string& file) {
  const std::string temporary = file + ".tmp";
  if (!papplSystemSaveState(system, temporary.c_str())) return false;
  // PAPPL wrote the file by name and has closed it, so it is opened again just to sync it before
  // the rename puts it in place.
  const int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!synced || rename(temporary.c_str(), file.c_str()) != 0) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot put the saved state in place as %s: %s",
             file.c_str(), strerror(errno));
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

void SetJobJournalDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(gJournalMutex);
  gJournalDirectory = directory;
}

// Works as far as it can: if the note cannot be created the job goes on without one, and no error
// is reported.
void NoteJobStarted(int printerId, int jobId, const JobNote& note) {
  std::lock_guard<std::mutex> lock(gJournalMutex);
  if (gJournalDirectory.empty()) return;
  const int fd = open(StartedNote(gJournalDirectory, printerId, jobId).c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // One field a line.
  std::string text;
  // RepairSavedState takes the fields by position, so this order of name, user name, format and
  // creation time has to match its use of fields 0 to 3.
  for (const std::string& field :
       {note.name, note.username, note.format, std::to_string(note.created)}) {
    // A line break inside a field would shift the fields after it, so it is replaced by a space.
    for (char c : field)
      text += c == '\n' || c == '\r' ? ' ' : c;
    text += '\n';
  }
  const ssize_t wrote = write(fd, text.data(), text.size());
  (void)wrote;  // a note cut short still marks the job as started
  close(fd);
}

// Removing the note marks the job as over; a note still there at start-up stands for a job that
// was interrupted.
void NoteJobEnded(int printerId, int jobId) {
  std::lock_guard<std::mutex> lock(gJournalMutex);
  if (gJournalDirectory.empty()) return;
  unlink(StartedNote(gJournalDirectory, printerId, jobId).c_str());
}

// Reads the whole state and all notes first, then copies the lines to a new list in one pass,
// correcting jobs as it goes. The file is written only if something changed, and the notes are
// deleted last.
bool RepairSavedState(const std::string& file, const std::string& spool, StateRepair* repair,
                      std::string* error) {
  *repair = StateRepair{};
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = "cannot read " + file + ": " + strerror(errno);
    return false;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  in.close();

  // The notes of jobs printing when the server stopped: printer id, job id.
  std::map<std::pair<int, int>, std::vector<std::string>> notes;
  std::vector<std::string> noteFiles;
  if (DIR* dir = opendir(spool.c_str())) {
    while (dirent* entry = readdir(dir)) {
      int printerId = 0, jobId = 0;
      const std::string name = entry->d_name;
      if (name.rfind(kStartedPrefix, 0) != 0) continue;
      // Listed before its name is parsed, so a note with an unreadable name is cleared away as
      // well.
      noteFiles.push_back(spool + "/" + name);
      if (std::sscanf(name.c_str() + std::strlen(kStartedPrefix), "%d-%d", &printerId, &jobId) != 2)
        continue;
      std::ifstream note(spool + "/" + name);
      std::vector<std::string> fields;
      for (std::string field; std::getline(note, field);)
        fields.push_back(field);
      // A note cut short has fewer lines; padding it with empty fields keeps the lookups by
      // position valid, and empty fields get default values below.
      fields.resize(4);
      notes[{printerId, jobId}] = fields;
    }
    closedir(dir);
  }

  const std::string now = std::to_string(static_cast<long long>(std::time(nullptr)));
  std::vector<std::string> out;
  bool changed = false;
  int printerId = 0, maxJobId = 0;
  size_t nextJobIdLine = 0;  // 0: none in this printer
  int nextJobId = 0;
  std::set<int> seen;
  for (std::string& line : lines) {
    if (line.rfind("<Printer ", 0) == 0) {
      cups_option_t* options = nullptr;
      // Drops the nine characters of the opening tag and the closing bracket if there is one,
      // leaving the name="value" pairs for the parser.
      const std::string value = line.substr(9, line.size() - 9 - (line.back() == '>' ? 1 : 0));
      const int count = cupsParseOptions(value.c_str(), 0, &options);
      printerId = IntOption("id", count, options, 0);
      cupsFreeOptions(count, options);
      // Job ids are counted for each printer, so the ids seen and the highest one start afresh
      // here.
      seen.clear();
      maxJobId = 0;
      nextJobIdLine = 0;
    } else if (line.rfind("NextJobId ", 0) == 0) {
      // Remembers where the line will stand in the output, since the right number is known only at
      // the end of the printer. The printer's own line comes before it, so the index is not 0 and
      // 0 can mean none.
      nextJobIdLine = out.size();
      nextJobId = std::atoi(line.c_str() + 10);
    } else if (line == "</Printer>") {
      // A job a kill interrupted before the state held it.
      for (const auto& [key, fields] : notes) {
        // Passes over notes of other printers and jobs that already have a line in this printer;
        // those are handled at their Job line.
        if (key.first != printerId || seen.count(key.second)) continue;
        cups_option_t* options = nullptr;
        int count = cupsAddIntegerOption("id", key.second, 0, &options);
        count = cupsAddOption("name", fields[0].empty() ? "Untitled" : fields[0].c_str(), count,
                              &options);
        count = cupsAddOption("username", fields[1].empty() ? "unknown" : fields[1].c_str(), count,
                              &options);
        count = cupsAddOption("format",
                              fields[2].empty() ? "application/octet-stream" : fields[2].c_str(),
                              count, &options);
        count = cupsAddIntegerOption("state", IPP_JSTATE_ABORTED, count, &options);
        count =
            cupsAddIntegerOption("state_reasons", PAPPL_JREASON_ABORTED_BY_SYSTEM, count, &options);
        if (!fields[3].empty())
          count = cupsAddOption("created", fields[3].c_str(), count, &options);
        count = cupsAddOption("completed", now.c_str(), count, &options);
        out.push_back(OptionsLine("Job", count, options));
        cupsFreeOptions(count, options);
        seen.insert(key.second);
        maxJobId = std::max(maxJobId, key.second);
        ++repair->aborted;
        changed = true;
      }
      // Job ids go on after the highest one the printer has had.
      if (nextJobIdLine && nextJobId <= maxJobId) {
        // With a next id of 15 and a highest id of 17 the line becomes NextJobId 18, so a new job
        // cannot take an id already used.
        out[nextJobIdLine] = "NextJobId " + std::to_string(maxJobId + 1);
        changed = true;
      }
    } else if (line.rfind("Job ", 0) == 0) {
      cups_option_t* options = nullptr;
      int count = cupsParseOptions(line.c_str() + 4, 0, &options);
      const int jobId = IntOption("id", count, options, 0);
      // The first line with an id is kept and later ones are left out. Lines without a positive id
      // are not compared.
      if (jobId > 0 && !seen.insert(jobId).second) {
        ++repair->duplicates;
        changed = true;
        cupsFreeOptions(count, options);
        continue;
      }
      maxJobId = std::max(maxJobId, jobId);
      const int state = IntOption("state", count, options, IPP_JSTATE_PENDING);
      const bool started = notes.count({printerId, jobId}) != 0;
      const char* document = cupsGetOption("filename", count, options);
      const bool waiting = state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD;
      // A waiting job needs both its document and its attribute file to be printed later; if
      // either is gone it is aborted. Jobs in other states are not checked for files.
      const bool filesGone =
          waiting && (!document || !Exists(document) || !HasAttributeFile(spool, printerId, jobId));
      // The IPP states below stopped are pending (3), held (4) and processing (5), so jobs already
      // cancelled, aborted or completed stay as they are, even with a note left behind.
      if (state < IPP_JSTATE_STOPPED && (started || state == IPP_JSTATE_PROCESSING || filesGone)) {
        count = cupsAddIntegerOption("state", IPP_JSTATE_ABORTED, count, &options);
        const int reasons = IntOption("state_reasons", count, options, 0);
        // The new reason is added to the bits already recorded, which are kept.
        count = cupsAddIntegerOption("state_reasons", reasons | PAPPL_JREASON_ABORTED_BY_SYSTEM,
                                     count, &options);
        if (!cupsGetOption("completed", count, options)) {
          count = cupsAddOption("completed", now.c_str(), count, &options);
        }
        line = OptionsLine("Job", count, options);
        ++repair->aborted;
        changed = true;
      }
      cupsFreeOptions(count, options);
    }
    out.push_back(line);
  }
  if (changed) {
    std::string text;
    for (const std::string& line : out)
      text += line + "\n";
    // Returning here leaves the notes in place, so the next start can try the repair again.
    if (!WriteAtomically(file, text, error)) return false;
  }
  // Deleted only after the state is saved. If the process dies in between, the next start finds
  // these jobs already aborted and does not add them twice.
  for (const std::string& note : noteFiles)
    unlink(note.c_str());
  return true;
}

}  // namespace corvane::printer_app
