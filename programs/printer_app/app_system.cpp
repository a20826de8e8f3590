// SPDX-License-Identifier: Apache-2.0
// The server's set-up: options, directories, listeners, drivers, filters and
// the saved state.
#include "printer_app/app_system.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "printer_app/access_policy.h"
#include "printer_app/connection_gate.h"
#include "printer_app/device_schemes.h"
#include "printer_app/driver.h"
#include "printer_app/ghostscript_filter.h"
#include "printer_app/image_filter.h"
#include "printer_app/job_watch.h"
#include "printer_app/listeners.h"
#include "printer_app/printer_context.h"
#include "printer_app/saved_state.h"
#include "printer_app/server_limits.h"
#include "printer_app/server_stop.h"
#include "printer_app/spooled_raster.h"

#ifndef CORVANE_INSTALL_LIBDIR
#define CORVANE_INSTALL_LIBDIR "/usr/local/lib"
#endif
#ifndef CORVANE_LIBDIR_FROM_BINDIR
#define CORVANE_LIBDIR_FROM_BINDIR "../lib"
#endif
#ifndef CORVANE_MODULE_SOVERSION
#define CORVANE_MODULE_SOVERSION ""
#endif
#ifndef CORVANE_VERSION
#define CORVANE_VERSION "0"
#endif

namespace corvane::printer_app {
namespace {

constexpr const char* kProgram = "corvane-printer-app";
constexpr const char* kFooterHtml = "Corvane printer application " CORVANE_VERSION;

std::string OptionOr(int count, cups_option_t* options, const char* name,
                     const std::string& fallback) {
  const char* value = cupsGetOption(name, count, options);
  return value && *value ? value : fallback;
}

std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t got = readlink("/proc/self/exe", path, sizeof path - 1);
  if (got <= 0) return "";
  path[got] = '\0';
  std::string dir(path);
  const size_t slash = dir.rfind('/');
  return slash == std::string::npos ? "" : dir.substr(0, slash);
}

// Makes dir and its parents, private to the user the server runs as.
bool MakeDirectories(const std::string& dir) {
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && dir[at] != '/') continue;
    const std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "%s: cannot create the directory %s: %s\n", kProgram, part.c_str(),
                   strerror(errno));
      return false;
    }
  }
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "%s: %s is not a directory.\n", kProgram, dir.c_str());
    return false;
  }
  return true;
}

// The directory for state, spool and log when the options name none: the one
// systemd made (StateDirectory=), else the user's state directory.
std::string DefaultStateDirectory() {
  if (const char* systemd = std::getenv("STATE_DIRECTORY"); systemd && *systemd) {
    std::string dir(systemd);
    const size_t colon = dir.find(':');
    return colon == std::string::npos ? dir : dir.substr(0, colon);
  }
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) {
    return std::string(xdg) + "/" + kProgram;
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::string(home) + "/.local/state/" + kProgram;
  }
  return "";
}

pappl_loglevel_t LogLevelOf(const std::string& name) {
  if (name == "debug") return PAPPL_LOGLEVEL_DEBUG;
  if (name == "info") return PAPPL_LOGLEVEL_INFO;
  if (name == "error") return PAPPL_LOGLEVEL_ERROR;
  if (name == "fatal") return PAPPL_LOGLEVEL_FATAL;
  if (name == "warn") return PAPPL_LOGLEVEL_WARN;
  return PAPPL_LOGLEVEL_UNSPEC;
}

// A build of the module from the first directory that has one. A system with
// the runtime package alone has only the versioned file (libcorvane_a.so.1).
std::unique_ptr<host::ModuleLibrary> LoadModule(host::Family family,
                                                const std::vector<std::string>& dirs,
                                                std::string* error) {
  std::unique_ptr<host::ModuleLibrary> module =
      host::ModuleLibrary::LoadFamily(family, dirs, error);
  const std::string version = CORVANE_MODULE_SOVERSION;
  if (module || version.empty()) return module;
  const std::string file = "lib" + std::string(host::LibraryName(family)) + ".so." + version;
  for (const std::string& dir : dirs) {
    const std::string path = dir + "/" + file;
    if (access(path.c_str(), R_OK) == 0) return host::ModuleLibrary::Load(path, error);
  }
  return nullptr;
}

bool IsLoopbackName(const std::string& host) {
  return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

// PAPPL's authorisation when the server has no login: see access_policy.h.
// Control socket requests never get here (PAPPL admits them before).
http_status_t AuthorizeWithoutLogin(pappl_client_t* client, const char*, gid_t, void*) {
  AccessRequest request;
  ipp_t* ipp = papplClientGetRequest(client);
  request.isIpp = ipp != nullptr;
  const http_state_t method = papplClientGetMethod(client);
  request.isForm = method != HTTP_STATE_GET && method != HTTP_STATE_HEAD;
  request.operation = papplClientGetOperation(client);
  if (pappl_job_t* job = papplClientGetJob(client)) {
    request.hasJob = true;
    if (const char* owner = papplJobGetUsername(job)) request.jobOwner = owner;
  }
  if (ipp_attribute_t* user = ippFindAttribute(ipp, "requesting-user-name", IPP_TAG_ZERO)) {
    if (const char* name = ippGetString(user, 0, nullptr)) request.requester = name;
  }
  if (ipp_attribute_t* id = ippFindAttribute(ipp, "notify-subscription-id", IPP_TAG_INTEGER)) {
    if (pappl_subscription_t* subscription =
            papplSystemFindSubscription(papplClientGetSystem(client), ippGetInteger(id, 0))) {
      request.hasSubscription = true;
      if (const char* owner = papplSubscriptionGetUsername(subscription)) {
        request.subscriptionOwner = owner;
      }
    }
  }
  if (AnyoneMay(request)) return HTTP_STATUS_CONTINUE;
  papplLog(papplClientGetSystem(client), PAPPL_LOGLEVEL_WARN,
           "Refused %s%s from %s: administering the server and other users' jobs is for the "
           "server's own user (its sub-commands) or, with an auth-service, a login.",
           request.isIpp ? ippOpString(request.operation) : "the form ",
           request.isIpp ? "" : papplClientGetURI(client), papplClientGetHostName(client));
  return HTTP_STATUS_FORBIDDEN;
}

// yes/no, true/false, on/off.
std::optional<bool> ParseSwitch(const std::string& text) {
  if (text == "yes" || text == "true" || text == "on") return true;
  if (text == "no" || text == "false" || text == "off") return false;
  return std::nullopt;
}

// Runs every second from the server's main loop: the first run (once PAPPL's
// signal handlers are in place) starts watching the stop signals, and each
// wakes the loop, which otherwise sleeps up to 30 seconds in poll and would
// notice a shutdown request made meanwhile only then.
// The same run stops the server once a signal asked for it (server_stop.h);
// data is the AppContext. (One timer: PAPPL 1.3 runs a second timer of the
// same period only now and then.)
// The first run starts the jobs the saved state left waiting. (PAPPL 1.3
// leaks a timer that runs once.)
bool WakeMainLoop(pappl_system_t* system, void* data) {
  static bool first = true;
  if (first) {
    first = false;
    StartSavedJobs(system);
  }
  WatchServerSignals();
  return StopWhenAsked(system, data);
}

bool SaveState(pappl_system_t* system, void* data) {
  return SaveStateAtomically(system, static_cast<AppContext*>(data)->stateFile);
}

}  // namespace

std::vector<std::string> ModuleDirectories(const std::string& option) {
  std::vector<std::string> dirs;
  auto add = [&dirs](const std::string& dir) {
    if (!dir.empty()) dirs.push_back(dir);
  };
  add(option);
  if (const char* env = std::getenv("CORVANE_MODULE_DIR")) add(env);
  const std::string self = ProgramDirectory();
  if (!self.empty()) {
    add(self);
    add(self + "/..");
    add(self + "/" CORVANE_LIBDIR_FROM_BINDIR);
  }
  add(CORVANE_INSTALL_LIBDIR);
  return dirs;
}

pappl_system_t* MakeSystem(int count, cups_option_t* options, void* data) {
  auto* app = static_cast<AppContext*>(data);

  // Both builds first: a server that cannot print is not started.
  const std::vector<std::string> dirs =
      ModuleDirectories(OptionOr(count, options, "module-directory", ""));
  for (host::Family family : {host::Family::A, host::Family::B}) {
    std::string error;
    auto module = LoadModule(family, dirs, &error);
    if (!module) {
      std::fprintf(stderr,
                   "%s: cannot load the printer module %s: %s\n"
                   "Install it beside the program or name its directory with "
                   "-o module-directory=DIR.\n",
                   kProgram, std::string(host::LibraryName(family)).c_str(), error.c_str());
      return nullptr;
    }
    app->modules[static_cast<size_t>(family)] = std::move(module);
  }

  const std::string stateDir = OptionOr(count, options, "state-directory", DefaultStateDirectory());
  const std::string spool =
      OptionOr(count, options, "spool-directory", stateDir.empty() ? "" : stateDir + "/spool");
  const std::string logFile = OptionOr(count, options, "log-file",
                                       stateDir.empty() ? "-" : stateDir + "/" + kProgram + ".log");
  app->stateFile = OptionOr(count, options, "state-file",
                            stateDir.empty() ? "" : stateDir + "/" + kProgram + ".state");
  if (spool.empty() || app->stateFile.empty()) {
    std::fprintf(stderr,
                 "%s: no directory for the server's state; give one with "
                 "-o state-directory=DIR.\n",
                 kProgram);
    return nullptr;
  }
  // The state directory is made only when something is kept in it.
  const bool stateDirUsed = !cupsGetOption("spool-directory", count, options) ||
                            !cupsGetOption("log-file", count, options) ||
                            !cupsGetOption("state-file", count, options);
  if (stateDirUsed && !stateDir.empty() && !MakeDirectories(stateDir)) return nullptr;
  if (!MakeDirectories(spool)) return nullptr;

  const std::string portText = OptionOr(count, options, "server-port", "8000");
  char* end = nullptr;
  const long port = std::strtol(portText.c_str(), &end, 10);
  if (!end || *end || port < 1 || port > 65535) {
    std::fprintf(stderr, "%s: server-port must be a number from 1 to 65535, not \"%s\".\n",
                 kProgram, portText.c_str());
    return nullptr;
  }
  const std::string levelName = OptionOr(count, options, "log-level", "info");
  const pappl_loglevel_t level = LogLevelOf(levelName);
  if (level == PAPPL_LOGLEVEL_UNSPEC) {
    std::fprintf(stderr, "%s: log-level must be debug, info, warn, error or fatal, not \"%s\".\n",
                 kProgram, levelName.c_str());
    return nullptr;
  }
  // Before the system is made: PAPPL sets up its own schemes on first use.
  std::string schemeNote;
  RegisterDeviceSchemes(&schemeNote);

  const std::string listen = OptionOr(count, options, "listen-hostname", "localhost");
  const std::string authService = OptionOr(count, options, "auth-service", "");

  std::string error;
  if (!MakeDevicePolicy(OptionOr(count, options, "device-schemes", ""),
                        OptionOr(count, options, "output-directory", ""), &app->devices, &error)) {
    std::fprintf(stderr, "%s: %s.\n", kProgram, error.c_str());
    return nullptr;
  }
  const std::string rawText = OptionOr(count, options, "raw-streams", "no");
  const std::optional<bool> raw = ParseSwitch(rawText);
  if (!raw) {
    std::fprintf(stderr, "%s: raw-streams must be yes or no, not \"%s\".\n", kProgram,
                 rawText.c_str());
    return nullptr;
  }
  app->rawStreams = *raw;
  const std::string sizeText = OptionOr(count, options, "max-document-size", "");
  const std::optional<uint64_t> maxDocument =
      sizeText.empty() ? kDefaultMaxDocumentBytes : ParseByteSize(sizeText);
  if (!maxDocument) {
    std::fprintf(stderr,
                 "%s: max-document-size must be a number of bytes (with K, M or G), not "
                 "\"%s\".\n",
                 kProgram, sizeText.c_str());
    return nullptr;
  }

  const std::string secondsText = OptionOr(count, options, "job-time-limit", "");
  const std::optional<int> seconds =
      secondsText.empty() ? kDefaultJobSeconds : ParseSeconds(secondsText);
  if (!seconds) {
    std::fprintf(stderr,
                 "%s: job-time-limit must be a number of seconds from 1 to 604800, not "
                 "\"%s\".\n",
                 kProgram, secondsText.c_str());
    return nullptr;
  }
  app->jobSeconds = *seconds;

  // One server per control socket: a second one would take the first's
  // socket away from it.
  const std::string socketPath = ControlSocketPath();
  if (const std::string problem = ControlSocketProblem(socketPath); !problem.empty()) {
    std::fprintf(stderr,
                 "%s: cannot make the control socket: %s. Stop the other server "
                 "(corvane-printer-app shutdown) or remove what is there.\n",
                 kProgram, problem.c_str());
    return nullptr;
  }
  // Encryption protects nothing on the loopback, and a certificate for
  // "localhost" cannot be verified; a server reachable from the network offers
  // TLS.
  pappl_soptions_t systemOptions = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE |
                                   PAPPL_SOPTIONS_WEB_LOG | PAPPL_SOPTIONS_WEB_NETWORK |
                                   PAPPL_SOPTIONS_WEB_SECURITY;
  if (IsLoopbackName(listen)) systemOptions |= PAPPL_SOPTIONS_NO_TLS;

  pappl_system_t* system = papplSystemCreate(
      systemOptions, OptionOr(count, options, "system-name", "Corvane Printer Application").c_str(),
      static_cast<int>(port), "_print,_universal", spool.c_str(), logFile.c_str(), level,
      authService.empty() ? nullptr : authService.c_str(), false);
  if (!system) {
    std::fprintf(stderr, "%s: cannot create the printing system.\n", kProgram);
    return nullptr;
  }
  if (!AddEveryListener(system, listen, static_cast<int>(port), &error)) {
    std::fprintf(stderr, "%s: %s.\n", kProgram, error.c_str());
    papplSystemDelete(system);
    return nullptr;
  }
  // A control socket at a path of the administrator's (the sub-commands
  // reach it with -u), for a server whose own socket lies where its
  // administrator cannot name it (a systemd unit's private /tmp).
  if (const char* extra = cupsGetOption("control-socket", count, options); extra && *extra) {
    const std::string problem =
        extra[0] != '/' ? "it is no absolute path" : ControlSocketProblem(extra);
    if (!problem.empty() || !papplSystemAddListeners(system, extra)) {
      std::fprintf(stderr, "%s: cannot make the control socket %s%s%s.\n", kProgram, extra,
                   problem.empty() ? "" : ": ", problem.c_str());
      papplSystemDelete(system);
      return nullptr;
    }
  }
  const std::string serverName =
      OptionOr(count, options, "server-name", listen == "*" ? "" : listen);
  papplSystemSetHostName(system, serverName.c_str());
  if (authService.empty()) {
    papplSystemSetAuthCallback(system, "Basic", AuthorizeWithoutLogin, app);
  }
  GateSettings gate;
  gate.system = system;
  char hostName[256] = {};
  papplSystemGetHostName(system, hostName, sizeof hostName);
  gate.hosts = ThisMachine({serverName, hostName, listen == "*" ? "" : listen});
  gate.maxDocumentBytes = *maxDocument;
  gate.owner = geteuid();
  OpenGate(std::move(gate));
  if (const char* group = cupsGetOption("admin-group", count, options)) {
    papplSystemSetAdminGroup(system, group);
  }
  pappl_version_t version{};
  std::snprintf(version.name, sizeof version.name, "%s", kProgram);
  std::snprintf(version.sversion, sizeof version.sversion, "%s", CORVANE_VERSION);
  papplSystemSetVersions(system, 1, &version);
  // Every page of the web interface ends with the footer; PAPPL looks it up
  // among its translations, so a system without one cannot serve a page.
  papplSystemSetFooterHTML(system, kFooterHtml);

  papplSystemSetPrinterDrivers(system, kDriverCount, kDrivers, nullptr, PrinterCreated,
                               DriverCallback, app);
  papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", PrintThroughGhostscript,
                           app);
  papplSystemAddMIMEFilter(system, "application/postscript", "image/pwg-raster",
                           PrintThroughGhostscript, app);
  papplSystemAddMIMEFilter(system, kSpooledPwgRaster, "image/pwg-raster", PrintSpooledRaster, app);
  // PAPPL looks for a filter to the printer's own format before one to
  // raster, so these come before its own JPEG and PNG readers.
  for (const char* image : {"image/jpeg", "image/png"}) {
    papplSystemAddMIMEFilter(system, image, PrinterFormat(app->rawStreams), PrintImage, app);
  }
  // From the loop's first turn (a start of 0 would mean a second later), so
  // that a stop asked for at once is seen.
  papplSystemAddTimerCallback(system, time(nullptr), 1, WakeMainLoop, app);

  StateRepair repair;
  std::string repairError;
  if (access(app->stateFile.c_str(), F_OK) == 0 &&
      !RepairSavedState(app->stateFile, spool, &repair, &repairError)) {
    std::fprintf(stderr, "%s: %s; move the state file away to start afresh.\n", kProgram,
                 repairError.c_str());
    papplSystemDelete(system);
    return nullptr;
  }
  if (repair.aborted || repair.duplicates) {
    papplLog(system, PAPPL_LOGLEVEL_WARN,
             "Saved state: %d job(s) interrupted by the last stop end as aborted, %d job(s) "
             "saved twice are kept once.",
             repair.aborted, repair.duplicates);
  }
  SetJobJournalDirectory(spool);
  if (access(app->stateFile.c_str(), F_OK) == 0 &&
      !papplSystemLoadState(system, app->stateFile.c_str())) {
    std::fprintf(stderr, "%s: cannot read the saved state %s; move it away to start afresh.\n",
                 kProgram, app->stateFile.c_str());
    papplSystemDelete(system);
    return nullptr;
  }
  papplSystemSetSaveCallback(system, SaveState, app);
  if (!schemeNote.empty())
    papplLog(system, PAPPL_LOGLEVEL_INFO, "Devices: %s.", schemeNote.c_str());
  if (geteuid() == 0) {
    papplLog(system, PAPPL_LOGLEVEL_WARN,
             "Running as root: run the server as an unprivileged user (the systemd unit "
             "corvane-printer-app.service does).");
  }
  return system;
}

}  // namespace corvane::printer_app
