// SPDX-License-Identifier: Apache-2.0
/*
 * Corvane output module: the host-facing interface.
 *
 * The host (the driver's rendering side) has halftoned each page into
 * bit-packed raster lines, one per ink plane. This module turns those lines
 * into the printer's command stream. It writes nothing itself: every producing
 * call hands the host an ordered list of (pointer, length) pieces that live in
 * the module's own buffers.
 *
 * Calling order of a normal job:
 *
 *   OutputOpen(&job)                                -> ResultOpened
 *   OutputInitTwo(&job, &settings, modelId)         -> ResultOk
 *   for each page:
 *     OutputInitPart(&job, &settings)               -> ResultOk
 *     for each raster line, in increasing lineNumber:
 *       OutputProduceThree(&job, &line, &list)      -> send list, then
 *       OutputCompleteThree(&job)
 *     OutputFlushThree(&job, &list)                 -> send list, then
 *     OutputCompleteThree(&job)
 *   OutputClose(&job)
 *
 * A job whose settings set formFeedMode to 1 ends each page with
 * OutputFormFeedThree(&job, &list, formLength) and OutputCompleteThree, and
 * ends the job with OutputFlushThree and OutputCompleteThree.
 *
 * Lifetime of an output list: the descriptor and every piece it lists stay
 * valid and unchanged until the next OutputCompleteThree on the same job.
 * The host never frees them.
 *
 * A refused call changes nothing and writes nothing to the out parameters,
 * with one exception: OutputInitTwo with formFeedMode 1 in its settings puts
 * the job into the form-feed protocol before it checks the model identifier
 * and the print mode, and the job stays there when the call is refused; see
 * OutputInitTwo.
 *
 * Threads: calls on one job must not overlap; different jobs may be driven
 * from different threads.
 *
 * Valid C99 and C++.
 */
#ifndef CORVANE_OUTPUT_H
#define CORVANE_OUTPUT_H

#include <stddef.h>
#include <stdint.h>

/* On Windows a host that links the module's import library sees dllimport
 * declarations. Code linked with the module as a static library (its tests)
 * defines CORVANE_STATIC and sees plain ones. */
#if defined(_WIN32)
#if defined(CORVANE_BUILDING_MODULE)
#define CORVANE_EXPORT __declspec(dllexport)
#elif defined(CORVANE_STATIC)
#define CORVANE_EXPORT
#else
#define CORVANE_EXPORT __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define CORVANE_EXPORT __attribute__((visibility("default")))
#else
#define CORVANE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes: signed 16-bit; a result is a failure exactly when negative. */
enum OutputResult {
  ResultOk = 0,              /* the call did its work */
  ResultOpened = 512,        /* 0x0200: OutputOpen created a job */
  ResultOpenFailed = -32256, /* 0x8200: no handle address, or out of memory in OutputOpen */
  ResultRefused = -128,      /* 0xFF80: no job, a stub, or settings/line the module refuses */
  ResultNoMemory = -108,     /* 0xFF94: a buffer could not be allocated */
  ResultOutOfOrder = -256,   /* 0xFF00: the job's phase does not allow the call */
  ResultPhaseInvalid = -1    /* 0xFFFF: OutputFormFeedThree in a normal job; repeated init */
};

/* The model identifier that OutputInitTwo expects from each build. */
enum OutputModelIdentifier { ModelIdentifierCorvaneA = 605, ModelIdentifierCorvaneB = 604 };

/* The opaque job. The host keeps one CorvaneJob* variable per job and passes
 * its address to every export. */
typedef struct CorvaneJob CorvaneJob;

/* The host's job settings. The module reads exactly these eight
 * little-endian signed 16-bit fields at their byte offsets; every other byte
 * is the host's and is never read or written. */
typedef struct JobSettings {
  uint8_t reserved00[2];
  int16_t mediaCode; /* 0x02 */
  uint8_t reserved04[12];
  int16_t monoSelect; /* 0x10: 0, 1, 2 */
  uint8_t reserved12[8];
  int16_t formFeedMode; /* 0x1A: 1 = pages end with a form feed */
  uint8_t reserved1C[66];
  int16_t quality; /* 0x5E: 15, 10, 5, 0 */
  uint8_t reserved60[8];
  int16_t inkSet;    /* 0x68: 1 = C M Y k, 2 = K alone, 4 = all inks */
  int16_t selectorA; /* 0x6A: 0, 1 */
  int16_t selectorB; /* 0x6C: 0, 1, 2 */
  uint8_t reserved6E[18];
  int16_t rasterWidth; /* 0x80: pixels per raster line, 1 .. 32767 */
} JobSettings;

/* One raster line of one source plane. Pixels have 8 >> pixelShift bits and
 * follow each other from the most significant bits of byte 0. The pixels
 * examined are start .. end - tail - 1. In the eight-plane colour mode the
 * module cleans the pixels outside the line's ink span in place, which is why
 * data is not const. */
typedef struct PlaneLine {
  uint8_t* data; /* null for a blank line */
  int16_t end;   /* pixel count of the line: one past its last pixel */
  int16_t start; /* first pixel examined */
  int16_t tail;  /* pixels at the end of the line not examined */
  int16_t reserved;
} PlaneLine;

/* One raster line of every source plane. The host may allocate only
 * 8 + 16 * (source plane count) bytes: the module reads no further. */
typedef struct LineInput {
  int32_t lineNumber; /* 0 is the page's first line */
  int32_t reserved;
  PlaneLine planeLines[5];
} LineInput;

/* One piece of command bytes in the module's buffers. */
typedef struct OutputEntry {
  const uint8_t* data;
  uint32_t length;
  uint32_t reserved;
} OutputEntry;

/* The job's output list: count pieces, to be sent in order. */
typedef struct OutputDescriptor {
  int16_t count;
  uint8_t reserved[6];
  const OutputEntry* entries;
} OutputDescriptor;

/* Creates a job and stores it in *handle. Returns ResultOpened, or
 * ResultOpenFailed (handle null, or out of memory; *handle is then null). */
CORVANE_EXPORT int16_t OutputOpen(CorvaneJob** handle);

/* Checks the model identifier and the job's settings. Returns ResultOk;
 * ResultRefused for no job, a null settings pointer, a foreign model
 * identifier or settings without a print mode; ResultPhaseInvalid when the
 * job has already left its initial phase. A normal job that is refused stays
 * in its initial phase and may try again. Settings with formFeedMode 1 move
 * the job into the form-feed protocol first, for good: refused, such a call
 * still leaves its initial phase, every later OutputInitTwo returns
 * ResultPhaseInvalid, and the host must close the job and open a new one. */
CORVANE_EXPORT int16_t OutputInitTwo(CorvaneJob** handle, const JobSettings* settings,
                                     int16_t modelIdentifier);

/* Opens a page: sets up its planes and buffers. Returns ResultOk;
 * ResultRefused for no job, a null settings pointer, settings without a print
 * mode or a raster width below 1; ResultNoMemory; ResultOutOfOrder. */
CORVANE_EXPORT int16_t OutputInitPart(CorvaneJob** handle, const JobSettings* settings);

/* Takes one raster line of every source plane and hands out the list of
 * command pieces it completes. Returns ResultOk; ResultRefused for no job,
 * null arguments, a line number that is negative, not above the page's
 * previous line or too far down the page, a line whose geometry does not fit
 * its plane, or a line whose record would not fit its raster block;
 * ResultNoMemory when a command buffer cannot be allocated (nothing changed,
 * the call may be repeated); ResultOutOfOrder. A refused call changes
 * nothing and leaves *list untouched. */
CORVANE_EXPORT int16_t OutputProduceThree(CorvaneJob** handle, const LineInput* line,
                                          OutputDescriptor** list);

/* Acknowledges the last list: the host has sent every piece. Returns
 * ResultOk, ResultRefused (no job) or ResultOutOfOrder. */
CORVANE_EXPORT int16_t OutputCompleteThree(CorvaneJob** handle);

/* Ends the page (or, in a form-feed job, the job) and hands out its last
 * list. Returns ResultOk, ResultRefused, ResultNoMemory or ResultOutOfOrder. */
CORVANE_EXPORT int16_t OutputFlushThree(CorvaneJob** handle, OutputDescriptor** list);

/* Ends a page of a form-feed job whose form is formLength raster lines long.
 * Returns ResultOk; ResultPhaseInvalid in a normal job; ResultRefused;
 * ResultNoMemory; ResultOutOfOrder. */
CORVANE_EXPORT int16_t OutputFormFeedThree(CorvaneJob** handle, OutputDescriptor** list,
                                           int32_t formLength);

/* Releases everything the job holds, in any phase. *handle is left as it
 * was and must not be used again. */
CORVANE_EXPORT void OutputClose(CorvaneJob** handle);

/* Retired entry points: they read no argument and always return
 * ResultRefused. */
CORVANE_EXPORT int16_t OutputInit(void);
CORVANE_EXPORT int16_t OutputProduce(void);
CORVANE_EXPORT int16_t OutputProduceTwo(void);
CORVANE_EXPORT int16_t OutputFlush(void);
CORVANE_EXPORT int16_t OutputFormFeed(void);
CORVANE_EXPORT int16_t OutputComplete(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The layouts are part of the interface. */
#if defined(__cplusplus)
#define CORVANE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CORVANE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define CORVANE_STATIC_ASSERT_JOIN2(a, b) a##b
#define CORVANE_STATIC_ASSERT_JOIN(a, b) CORVANE_STATIC_ASSERT_JOIN2(a, b)
#define CORVANE_STATIC_ASSERT(cond, msg) \
  typedef char CORVANE_STATIC_ASSERT_JOIN(corvane_static_assert_, __LINE__)[(cond) ? 1 : -1]
#endif

CORVANE_STATIC_ASSERT(offsetof(JobSettings, mediaCode) == 0x02, "mediaCode at 0x02");
CORVANE_STATIC_ASSERT(offsetof(JobSettings, monoSelect) == 0x10, "monoSelect at 0x10");
CORVANE_STATIC_ASSERT(offsetof(JobSettings, formFeedMode) == 0x1A, "formFeedMode at 0x1A");
CORVANE_STATIC_ASSERT(offsetof(JobSettings, quality) == 0x5E, "quality at 0x5E");
CORVANE_STATIC_ASSERT(offsetof(JobSettings, inkSet) == 0x68, "inkSet at 0x68");
CORVANE_STATIC_ASSERT(offsetof(JobSettings, selectorA) == 0x6A, "selectorA at 0x6A");
CORVANE_STATIC_ASSERT(offsetof(JobSettings, selectorB) == 0x6C, "selectorB at 0x6C");
CORVANE_STATIC_ASSERT(offsetof(JobSettings, rasterWidth) == 0x80, "rasterWidth at 0x80");
CORVANE_STATIC_ASSERT(sizeof(JobSettings) == 0x82, "JobSettings is 130 bytes");
CORVANE_STATIC_ASSERT(ResultOpenFailed == -32256 && ResultNoMemory == -108,
                      "result codes are fixed");
CORVANE_STATIC_ASSERT(ResultRefused == -128 && ResultOutOfOrder == -256 &&
                          ResultPhaseInvalid == -1 && ResultOpened == 512,
                      "result codes are fixed");
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
CORVANE_STATIC_ASSERT(sizeof(PlaneLine) == 16, "PlaneLine is 16 bytes");
CORVANE_STATIC_ASSERT(offsetof(PlaneLine, end) == 8 && offsetof(PlaneLine, start) == 10 &&
                          offsetof(PlaneLine, tail) == 12,
                      "PlaneLine field offsets");
CORVANE_STATIC_ASSERT(offsetof(LineInput, planeLines) == 8, "planeLines at 8");
CORVANE_STATIC_ASSERT(sizeof(LineInput) == 8 + 16 * 5, "LineInput holds five plane lines");
CORVANE_STATIC_ASSERT(sizeof(OutputEntry) == 16 && offsetof(OutputEntry, length) == 8,
                      "OutputEntry layout");
CORVANE_STATIC_ASSERT(sizeof(OutputDescriptor) == 16 && offsetof(OutputDescriptor, entries) == 8,
                      "OutputDescriptor layout");
#endif

#endif /* CORVANE_OUTPUT_H */
