// SPDX-License-Identifier: Apache-2.0
// The printer's raster callbacks: PAPPL's pages and lines into the module.
//
// PAPPL turns every document into pages of contone raster (8-bit sRGB or
// sGray, as wide as the page header says) and hands them over line by line.
// A job opens the module's job and checks its settings; a page opens the
// module's page at the page's raster width; each line is separated into the
// mode's inks, halftoned, handed to the module, and the command pieces it
// gives back are written to the printer's device; the page ends with the
// module's flush, the job with its close.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace corvane::printer_app {

bool StartRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool StartRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                     unsigned page);
bool WriteRasterLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                     unsigned y, const unsigned char* line);
bool EndRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                   unsigned page);
bool EndRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// Fails the job: the message goes to the log and to job-state-message.
// Returns false, for the callback to return.
bool FailRasterJob(pappl_job_t* job, pappl_jreason_t reason, const std::string& message);

// Drops a job that failed before its end: the module's job is closed and
// nothing more is written.
void AbandonRasterJob(pappl_job_t* job);

}  // namespace corvane::printer_app
