// SPDX-License-Identifier: Apache-2.0
// The two printer drivers, one per printer family, and what each printer
// tells IPP clients it can do.
#pragma once

#include <pappl/pappl.h>

namespace corvane::printer_app {

// The drivers papplMainloop offers: "corvane_a" and "corvane_b".
inline constexpr int kDriverCount = 2;
extern pappl_pr_driver_t kDrivers[kDriverCount];

// The raw format a printer passes through unchanged: a stream already made
// for the printer (for example by corvane-print).
inline constexpr const char* kRawStreamFormat = "application/vnd.corvane-stream";

// The job attribute that asks for raw colour correction (no tone curve, no
// ink limit: a chart printed to be measured), "normal" or "raw", and the
// printer's default and supported values of it.
inline constexpr const char* kColorCorrection = "corvane-color-correction";
inline constexpr const char* kColorCorrectionDefault = "corvane-color-correction-default";
inline constexpr const char* kColorCorrectionSupported = "corvane-color-correction-supported";

// The format PAPPL sees as the printer's own: the raw stream when the
// server takes raw streams, else one PAPPL offers for every printer.
inline const char* PrinterFormat(bool rawStreams) {
  return rawStreams ? kRawStreamFormat : "application/octet-stream";
}

// For a request whose document is a raw stream sent to a printer that takes
// none: answers client-error-document-format-not-supported and returns
// true. Returns false, answering nothing, for every other request.
bool RefuseRawStream(pappl_client_t* client);

// Fills a new printer's driver data. data is the AppContext.
bool DriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri,
                    const char* deviceId, pappl_pr_driver_data_t* driverData, ipp_t** attributes,
                    void* data);

// Called once a printer exists: lists its inks.
void PrinterCreated(pappl_printer_t* printer, void* data);

}  // namespace corvane::printer_app
