// SPDX-License-Identifier: Apache-2.0
/*
 * The reference host: loads builds of the output module the way a printer
 * driver does on its platform, checks their export tables and drives the
 * same set of reference jobs through each, writing every job's command
 * stream and a log of every call's result. The same source is built for
 * Linux (dlopen) and for Windows (LoadLibrary), so the files one platform
 * writes can be compared byte for byte with another's.
 *
 *   corvane-reference-host OUTDIR LIBRARY MODEL [LIBRARY MODEL ...]
 *
 * For a library named corvane_a.dll or libcorvane_a.so it writes
 * OUTDIR/corvane_a.log and OUTDIR/corvane_a-NNNN.prn for each job whose
 * settings the build accepts. On Windows each export is resolved both by
 * name and by its ordinal (1 to 14, in the alphabetical order of the
 * names), and the two must give the same address.
 *
 * Exit codes: 0 all libraries loaded, checked and their jobs written;
 * 1 a library could not be loaded or failed a check, or a file could not
 * be written; 2 bad arguments.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "corvane/output.h"

/* The fourteen exports in the order of their ordinals. */
enum ExportIndex {
  kClose,
  kComplete,
  kCompleteThree,
  kFlush,
  kFlushThree,
  kFormFeed,
  kFormFeedThree,
  kInit,
  kInitPart,
  kInitTwo,
  kOpen,
  kProduce,
  kProduceThree,
  kProduceTwo,
  kExportCount
};

static const char* const kExportNames[kExportCount] = {
    "OutputClose",        "OutputComplete",  "OutputCompleteThree", "OutputFlush",
    "OutputFlushThree",   "OutputFormFeed",  "OutputFormFeedThree", "OutputInit",
    "OutputInitPart",     "OutputInitTwo",   "OutputOpen",          "OutputProduce",
    "OutputProduceThree", "OutputProduceTwo"};

typedef void (*AnyFunction)(void);
typedef int16_t (*OpenFunction)(CorvaneJob**);
typedef int16_t (*InitTwoFunction)(CorvaneJob**, const JobSettings*, int16_t);
typedef int16_t (*InitPartFunction)(CorvaneJob**, const JobSettings*);
typedef int16_t (*ProduceFunction)(CorvaneJob**, const LineInput*, OutputDescriptor**);
typedef int16_t (*CompleteFunction)(CorvaneJob**);
typedef int16_t (*FlushFunction)(CorvaneJob**, OutputDescriptor**);
typedef int16_t (*FormFeedFunction)(CorvaneJob**, OutputDescriptor**, int32_t);
typedef void (*CloseFunction)(CorvaneJob**);
typedef int16_t (*RetiredFunction)(void);

typedef struct Module {
#ifdef _WIN32
  HMODULE library;
#else
  void* library;
#endif
  AnyFunction exports[kExportCount];
} Module;

/* ------------------------------------------------------------------------ */
/* Loading */

#ifdef _WIN32

/* Loads the DLL at `path` (made absolute, so the loader searches nothing)
 * and resolves every export by name and by ordinal. */
static int OpenModule(const char* path, Module* module) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path, sizeof full, full, NULL);
  int i;
  if (length == 0 || length >= sizeof full) {
    fprintf(stderr, "cannot form a full path from %s\n", path);
    return 0;
  }
  module->library = LoadLibraryExA(full, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module->library == NULL) {
    fprintf(stderr, "cannot load %s: error %lu\n", full, (unsigned long)GetLastError());
    return 0;
  }
  for (i = 0; i < kExportCount; ++i) {
    const FARPROC byName = GetProcAddress(module->library, kExportNames[i]);
    const FARPROC byOrdinal = GetProcAddress(module->library, MAKEINTRESOURCEA(i + 1));
    if (byName == NULL) {
      fprintf(stderr, "%s: no export named %s\n", path, kExportNames[i]);
      return 0;
    }
    if (byOrdinal != byName) {
      fprintf(stderr, "%s: ordinal %d is not %s\n", path, i + 1, kExportNames[i]);
      return 0;
    }
    module->exports[i] = (AnyFunction)byName;
  }
  if (GetProcAddress(module->library, MAKEINTRESOURCEA(kExportCount + 1)) != NULL) {
    fprintf(stderr, "%s: exports more than %d ordinals\n", path, kExportCount);
    return 0;
  }
  return 1;
}

static void CloseModule(Module* module) {
  FreeLibrary(module->library);
}

#else

/* Loads the shared library at `path` (a bare name is taken as ./NAME, so
 * the loader searches nothing) and resolves every export by name. */
static int OpenModule(const char* path, Module* module) {
  char local[4096];
  int i;
  if (strchr(path, '/') == NULL) {
    if ((size_t)snprintf(local, sizeof local, "./%s", path) >= sizeof local) {
      fprintf(stderr, "library path too long: %s\n", path);
      return 0;
    }
    path = local;
  }
  module->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module->library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 0;
  }
  for (i = 0; i < kExportCount; ++i) {
    void* symbol = dlsym(module->library, kExportNames[i]);
    if (symbol == NULL) {
      fprintf(stderr, "%s: no export named %s\n", path, kExportNames[i]);
      return 0;
    }
    memcpy(&module->exports[i], &symbol, sizeof symbol);
  }
  return 1;
}

static void CloseModule(Module* module) {
  dlclose(module->library);
}

#endif

/* The build's name from its file name: corvane_a.dll and libcorvane_a.so
 * both give corvane_a. */
static void BuildName(const char* path, char* name, size_t size) {
  const char* base = path;
  const char* p;
  size_t length;
  for (p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  if (strncmp(base, "lib", 3) == 0) base += 3;
  length = strcspn(base, ".");
  if (length >= size) length = size - 1;
  memcpy(name, base, length);
  name[length] = '\0';
}

/* ------------------------------------------------------------------------ */
/* Reference jobs */

/* A small generator with the same sequence on every platform. */
typedef struct Random {
  uint32_t state;
} Random;

static uint32_t NextRandom(Random* random) {
  uint32_t x = random->state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  random->state = x;
  return x;
}

static uint32_t RandomBelow(Random* random, uint32_t bound) {
  return bound == 0 ? 0 : NextRandom(random) % bound;
}

/* Every media code either build knows, and one neither knows. */
static const int16_t kMediaCodes[] = {0,  7,  8,  16, 18,  27,  28,  42,  50,  51,  54,  63,
                                      68, 70, 71, 72, 160, 162, 163, 166, 167, 169, 170, 999};
static const int16_t kQualities[] = {15, 10, 5, 0};
static const int16_t kInkSets[] = {1, 2, 4};
static const int32_t kWidths[] = {1, 7, 16, 33, 100, 257, 640, 1001, 2048, 4960};

#define COUNT_OF(array) (sizeof(array) / sizeof((array)[0]))

typedef struct JobSpec {
  JobSettings settings;
  int pages;
  uint32_t seed;
} JobSpec;

static uint32_t JobCount(void) {
  return (uint32_t)(COUNT_OF(kMediaCodes) * COUNT_OF(kQualities) * COUNT_OF(kInkSets) * 3 * 2 * 3);
}

/* Job `index` of the grid of settings: every media code, quality, ink set,
 * mono selection and selector; every fifth a form-feed job; widths, page
 * counts and raster from the index. */
static JobSpec MakeJob(uint32_t index) {
  JobSpec spec;
  uint32_t rest = index;
  memset(&spec, 0, sizeof spec);
  spec.settings.selectorB = (int16_t)(rest % 3);
  rest /= 3;
  spec.settings.selectorA = (int16_t)(rest % 2);
  rest /= 2;
  spec.settings.monoSelect = (int16_t)(rest % 3);
  rest /= 3;
  spec.settings.inkSet = kInkSets[rest % COUNT_OF(kInkSets)];
  rest /= COUNT_OF(kInkSets);
  spec.settings.quality = kQualities[rest % COUNT_OF(kQualities)];
  rest /= COUNT_OF(kQualities);
  spec.settings.mediaCode = kMediaCodes[rest % COUNT_OF(kMediaCodes)];
  spec.settings.formFeedMode = (int16_t)(index % 5 == 0);
  spec.settings.rasterWidth = (int16_t)kWidths[(index * 7u) % COUNT_OF(kWidths)];
  spec.pages = 1 + (int)(index % 3 == 0);
  spec.seed = 0x9E3779B9u ^ (index * 2654435761u);
  if (spec.seed == 0) spec.seed = 1;
  return spec;
}

/* Fills `count` bytes of one plane's line with one of several kinds of
 * raster: nothing, sparse dots, long runs, dense noise, ink at the edges
 * only. Returns 0 for a line the host sends as blank (no data). */
static int FillLine(Random* random, uint8_t* bytes, int32_t count) {
  const uint32_t kind = RandomBelow(random, 7);
  int32_t i;
  memset(bytes, 0, (size_t)count);
  switch (kind) {
    case 0:
      return 0;
    case 1: /* all zero, but sent */
      break;
    case 2: { /* a light halftone */
      const uint32_t density = 1 + RandomBelow(random, 12);
      for (i = 0; i < count; ++i) {
        if (RandomBelow(random, 16) < density) bytes[i] = (uint8_t)(1u << RandomBelow(random, 8));
      }
      break;
    }
    case 3: { /* runs of repeated bytes of many lengths */
      i = (int32_t)RandomBelow(random, (uint32_t)count);
      while (i < count) {
        const int32_t run = 1 + (int32_t)RandomBelow(random, 300);
        const uint8_t value = (uint8_t)NextRandom(random);
        int32_t j;
        for (j = 0; j < run && i < count; ++j, ++i)
          bytes[i] = value;
        i += (int32_t)RandomBelow(random, 40);
      }
      break;
    }
    case 4: /* dense noise */
      for (i = 0; i < count; ++i)
        bytes[i] = (uint8_t)NextRandom(random);
      break;
    case 5: /* ink in the first byte and in the last byte of the line at
               each depth (8, 4, 2 and 1 bits per pixel) only */
      bytes[0] = 0x80;
      for (i = 0; i < 4; ++i)
        bytes[(count - 1) >> i] |= 0x01;
      break;
    default: /* pairs and singles, the grouping's hard cases */
      for (i = 0; i < count; ++i) {
        const uint8_t value = (uint8_t)(NextRandom(random) & 0x33);
        bytes[i] = value;
        if (i + 1 < count && RandomBelow(random, 3) == 0) bytes[++i] = value;
      }
      break;
  }
  return 1;
}

typedef struct Host {
  const Module* module;
  FILE* stream;
  FILE* log;
  int writeFailed;
  unsigned long bytes;
} Host;

/* Sends a list: writes its pieces to the job's stream, in order. */
static void Send(Host* host, const OutputDescriptor* list) {
  int16_t i;
  for (i = 0; i < list->count; ++i) {
    const OutputEntry* entry = &list->entries[i];
    if (entry->length == 0) continue;
    if (fwrite(entry->data, 1, entry->length, host->stream) != entry->length) host->writeFailed = 1;
    host->bytes += entry->length;
  }
}

/* The call's result in the log when it is not ResultOk. */
static void LogResult(Host* host, const char* call, int32_t at, int16_t result) {
  if (result != ResultOk) fprintf(host->log, "  %s at %ld: %d\n", call, (long)at, result);
}

/* Hands out a producing call's list and acknowledges it. */
static int16_t SendAndComplete(Host* host, CorvaneJob** job, int16_t result,
                               const OutputDescriptor* list, const char* call, int32_t at) {
  LogResult(host, call, at, result);
  if (result != ResultOk) return result;
  Send(host, list);
  result = ((CompleteFunction)host->module->exports[kCompleteThree])(job);
  LogResult(host, "OutputCompleteThree", at, result);
  return result;
}

/* Drives one page: lines in increasing order with gaps and jumps, then
 * the page's end. */
static void RunPage(Host* host, CorvaneJob** job, const JobSpec* spec, Random* random,
                    uint8_t* planes[5]) {
  const Module* m = host->module;
  const int32_t width = spec->settings.rasterWidth;
  const int32_t height = 20 + (int32_t)RandomBelow(random, width > 1000 ? 40 : 90);
  OutputDescriptor* list = NULL;
  int32_t y;
  int16_t result = ((InitPartFunction)m->exports[kInitPart])(job, &spec->settings);
  LogResult(host, "OutputInitPart", 0, result);
  if (result != ResultOk) return;
  for (y = (int32_t)RandomBelow(random, 40); y < height; ++y) {
    LineInput line;
    int p;
    if (RandomBelow(random, 8) == 0) continue; /* a line not sent */
    if (RandomBelow(random, 50) == 0) y += 16 + (int32_t)RandomBelow(random, 70); /* blank rows */
    memset(&line, 0, sizeof line);
    line.lineNumber = y;
    for (p = 0; p < 5; ++p) {
      PlaneLine* plane = &line.planeLines[p];
      plane->data = FillLine(random, planes[p], width) ? planes[p] : NULL;
      plane->end = (int16_t)width;
      if (RandomBelow(random, 10) == 0) {
        plane->start = (int16_t)RandomBelow(random, (uint32_t)width / 3 + 1);
        plane->tail = (int16_t)RandomBelow(random, (uint32_t)width / 3 + 1);
      }
    }
    list = NULL;
    result = ((ProduceFunction)m->exports[kProduceThree])(job, &line, &list);
    SendAndComplete(host, job, result, list, "OutputProduceThree", y);
    if (y > 0 && RandomBelow(random, 40) == 0) {
      /* A line out of order, which the module refuses and the host logs. */
      line.lineNumber = y - 1 - (int32_t)RandomBelow(random, (uint32_t)y);
      list = NULL;
      result = ((ProduceFunction)m->exports[kProduceThree])(job, &line, &list);
      SendAndComplete(host, job, result, list, "OutputProduceThree", line.lineNumber);
    }
  }
  if (spec->settings.formFeedMode == 1) {
    list = NULL;
    result = ((FormFeedFunction)m->exports[kFormFeedThree])(job, &list, height + 16);
    SendAndComplete(host, job, result, list, "OutputFormFeedThree", height + 16);
  } else {
    list = NULL;
    result = ((FlushFunction)m->exports[kFlushThree])(job, &list);
    SendAndComplete(host, job, result, list, "OutputFlushThree", height);
  }
}

/* Runs job `index` when the build accepts its settings; returns 1 for a job
 * run, 0 for settings refused, -1 when something could not be written. */
static int RunJob(const Module* module, int16_t model, const char* outDir, const char* name,
                  uint32_t index, FILE* log, uint8_t* planes[5]) {
  const JobSpec spec = MakeJob(index);
  Random random;
  Host host;
  CorvaneJob* job = NULL;
  OutputDescriptor* list = NULL;
  char path[4096];
  int page;
  int16_t result = ((OpenFunction)module->exports[kOpen])(&job);
  if (result != ResultOpened) {
    fprintf(log, "job %04lu: OutputOpen %d\n", (unsigned long)index, result);
    return 0;
  }
  result = ((InitTwoFunction)module->exports[kInitTwo])(&job, &spec.settings, model);
  if (result != ResultOk) {
    ((CloseFunction)module->exports[kClose])(&job);
    return 0;
  }
  if ((size_t)snprintf(path, sizeof path, "%s/%s-%04lu.prn", outDir, name, (unsigned long)index) >=
      sizeof path) {
    fprintf(stderr, "output path too long in %s\n", outDir);
    ((CloseFunction)module->exports[kClose])(&job);
    return -1;
  }
  memset(&host, 0, sizeof host);
  host.module = module;
  host.log = log;
  host.stream = fopen(path, "wb");
  if (host.stream == NULL) {
    fprintf(stderr, "cannot write %s: check that the output folder exists and is writable\n", path);
    ((CloseFunction)module->exports[kClose])(&job);
    return -1;
  }
  fprintf(log,
          "job %04lu: media %d quality %d inks %d mono %d selectors %d %d form feed %d width %d\n",
          (unsigned long)index, spec.settings.mediaCode, spec.settings.quality,
          spec.settings.inkSet, spec.settings.monoSelect, spec.settings.selectorA,
          spec.settings.selectorB, spec.settings.formFeedMode, spec.settings.rasterWidth);
  random.state = spec.seed;
  for (page = 0; page < spec.pages; ++page)
    RunPage(&host, &job, &spec, &random, planes);
  if (spec.settings.formFeedMode == 1) {
    result = ((FlushFunction)module->exports[kFlushThree])(&job, &list);
    SendAndComplete(&host, &job, result, list, "OutputFlushThree", -1);
  }
  ((CloseFunction)module->exports[kClose])(&job);
  fprintf(log, "  %lu bytes\n", host.bytes);
  if (fclose(host.stream) != 0 || host.writeFailed) {
    fprintf(stderr, "cannot write %s\n", path);
    return -1;
  }
  return 1;
}

/* The six retired exports refuse every call. */
static int CheckRetired(const Module* module, const char* path) {
  static const int kRetired[] = {kInit, kProduce, kProduceTwo, kFlush, kFormFeed, kComplete};
  size_t i;
  for (i = 0; i < COUNT_OF(kRetired); ++i) {
    const int16_t result = ((RetiredFunction)module->exports[kRetired[i]])();
    if (result != ResultRefused) {
      fprintf(stderr, "%s: %s returned %d, not %d\n", path, kExportNames[kRetired[i]], result,
              ResultRefused);
      return 0;
    }
  }
  return 1;
}

/* Loads one library, checks it and runs every reference job through it. */
static int RunLibrary(const char* path, int16_t model, const char* outDir, uint8_t* planes[5]) {
  Module module;
  char name[256];
  char logPath[4096];
  FILE* log;
  uint32_t index;
  unsigned long jobs = 0;
  int ok = 1;
  memset(&module, 0, sizeof module);
  if (!OpenModule(path, &module)) return 0;
  if (!CheckRetired(&module, path)) {
    CloseModule(&module);
    return 0;
  }
  BuildName(path, name, sizeof name);
  if ((size_t)snprintf(logPath, sizeof logPath, "%s/%s.log", outDir, name) >= sizeof logPath ||
      (log = fopen(logPath, "wb")) == NULL) {
    fprintf(stderr, "cannot write %s/%s.log: check that the output folder exists and is writable\n",
            outDir, name);
    CloseModule(&module);
    return 0;
  }
  for (index = 0; index < JobCount() && ok; ++index) {
    const int ran = RunJob(&module, model, outDir, name, index, log, planes);
    if (ran < 0) ok = 0;
    if (ran > 0) ++jobs;
  }
  if (fclose(log) != 0) {
    fprintf(stderr, "cannot write %s\n", logPath);
    ok = 0;
  }
  CloseModule(&module);
  if (ok && jobs == 0) {
    fprintf(stderr,
            "%s accepted none of the %lu reference jobs with model %d: is it the build "
            "for that model?\n",
            path, (unsigned long)JobCount(), model);
    ok = 0;
  }
  if (ok) fprintf(stderr, "%s: %lu jobs written to %s\n", name, jobs, outDir);
  return ok;
}

static void Usage(FILE* to, const char* program) {
  fprintf(to,
          "usage: %s OUTDIR LIBRARY MODEL [LIBRARY MODEL ...]\n"
          "Loads each build of the output module, checks its exports and writes the\n"
          "streams of the reference jobs run with the given model identifier (605 for\n"
          "corvane_a, 604 for corvane_b) into OUTDIR, which must exist.\n"
          "Exit codes: 0 done, 1 a library failed to load or a check, or a file could\n"
          "not be written, 2 bad arguments.\n",
          program);
}

int main(int argc, char** argv) {
  uint8_t* planes[5];
  int i;
  int ok = 1;
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    Usage(stdout, argv[0]);
    return 0;
  }
  if (argc < 4 || argc % 2 != 0) {
    Usage(stderr, argv[0]);
    return 2;
  }
  for (i = 3; i < argc; i += 2) {
    char* end = NULL;
    const long model = strtol(argv[i], &end, 10);
    if (end == argv[i] || *end != '\0' || model < INT16_MIN || model > INT16_MAX) {
      fprintf(stderr, "not a model identifier: %s\n", argv[i]);
      Usage(stderr, argv[0]);
      return 2;
    }
  }
  for (i = 0; i < 5; ++i) {
    planes[i] = (uint8_t*)malloc(32768);
    if (planes[i] == NULL) {
      fprintf(stderr, "out of memory\n");
      return 1;
    }
  }
  for (i = 2; i < argc && ok; i += 2)
    ok = RunLibrary(argv[i], (int16_t)strtol(argv[i + 1], NULL, 10), argv[1], planes);
  for (i = 0; i < 5; ++i)
    free(planes[i]);
  return ok ? 0 : 1;
}
