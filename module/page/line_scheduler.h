// SPDX-License-Identifier: Apache-2.0
// Turning a finished block row into output entries: the vertical skip owed,
// an ink-subset selection when the subset changes, and the raster blocks of
// the planes that carry ink.
#pragma once

#include <cstdint>

#include "core/job_context.h"

namespace corvane {

// Lists the block row at every plane's current blockRow. Each plane's block
// for the row holds linesPerBlock records; blocks without ink are reset.
void ScheduleBlockRow(JobContext* context);

// Lists the block rows from every plane's current row up to (not including)
// `endRow`, advancing the current row of every plane past each.
void ScheduleRowsBefore(JobContext* context, int32_t endRow);

// What scheduling the current block row will list, known before the row is
// completed with empty records: the commands it writes into the common
// chain and the entries it appends.
struct ScheduleForecast {
  int16_t inkSubset;
  int32_t commands;
  int32_t entries;
};

// Forecasts ScheduleBlockRow for the current row as it will stand after
// FillBlockRow, without changing anything.
ScheduleForecast ForecastBlockRow(const JobContext* context);

// Makes room for a call's list before the call changes anything: refuses
// (-128) a list that would not fit the entry array, and reserves the empty
// command blocks it will write into (-108 when they cannot be allocated).
int16_t ReserveOutputList(JobContext* context, const ScheduleForecast& forecast);

}  // namespace corvane
