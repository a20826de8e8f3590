// SPDX-License-Identifier: Apache-2.0
// Driver data for a printer of either family: callbacks, and attributes
// taken from the print-mode catalogue.
#include "printer_app/driver.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "printer_app/device_schemes.h"
#include "printer_app/media_types.h"
#include "printer_app/printer_capabilities.h"
#include "printer_app/printer_context.h"
#include "printer_app/raster_job.h"

namespace corvane::printer_app {

// Offers PAPPL two drivers and fills in the driver data of each printer made with them.
// DriverCallback checks the device, the driver name, the module and the capabilities, and only
// then allocates a PrinterContext, which it stores in the data's extension. PrintRawStream and
// RefuseRawStream later read the raw-stream setting from that context, and DeletePrinter frees it.
// The order of this table counts: DriverCallback takes entry 0 for family A and any other for
// family B.
pappl_pr_driver_t kDrivers[kDriverCount] = {
    {"corvane_a", "Corvane family A (model 605)", "MFG:Corvane;MDL:Family A;CMD:CORVANE;", nullptr},
    {"corvane_b", "Corvane family B (model 604)", "MFG:Corvane;MDL:Family B;CMD:CORVANE;", nullptr},
};

namespace {

void DeletePrinter(pappl_printer_t*, pappl_pr_driver_data_t* data) {
  delete static_cast<PrinterContext*>(data->extension);
  // Deleting a null pointer does nothing, so with the field cleared a second call does no harm.
  data->extension = nullptr;
}

// A raw job: the file goes to the device as it is, when the server takes
// such streams. Otherwise a document PAPPL could not recognise ends here.
bool PrintRawStream(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  // PAPPL fills this local struct, but the context behind its extension still belongs to the
  // printer and must not be freed here.
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
  const auto* printer = static_cast<const PrinterContext*>(data.extension);
  if (!printer || !printer->rawStreams) {
    return FailRasterJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                         "The document is not in a format the printer takes: PDF, PostScript, "
                         "JPEG, PNG, PWG raster or Apple raster.");
  }
  FILE* file = std::fopen(papplJobGetFilename(job), "rb");
  if (!file) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Cannot open the job's file.");
    return false;
  }
  // Must come before the first write, because a "file" directory creates its output then and names
  // it after the job: job 7 called "Untitled" gives "7-Untitled.prn". Without the id the name
  // would be "Untitled.prn".
  SetDeviceJob(device, papplJobGetID(job));
  unsigned char buffer[65536];
  size_t got;
  bool ok = true;
  // ok is tested first, so nothing more is read after a failed write. A write that takes fewer
  // bytes than were read counts as failed too.
  while (ok && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    ok = papplDeviceWrite(device, buffer, got) == static_cast<ssize_t>(got);
  }
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart and has
  // to be asked before fclose.
  ok = ok && !std::ferror(file);
  std::fclose(file);
  if (!ok) papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Sending the stream to the printer failed.");
  return ok;
}

// Identify-Printer: the printer has no display of its own, so the message
// goes to the log, where the web interface shows it.
void IdentifyPrinter(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
  papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer: %s",
                  message && *message ? message : "(no message)");
}

// Attributes PAPPL does not make itself. Page overrides and rendering intents
// are not taken from jobs: every page prints with the job's settings, and
// colour is rendered with the separation's own intent ("auto").
void AddDriverAttributes(ipp_t** attributes) {
  // The caller may pass no attribute set yet; the new one goes back through the pointer. A set
  // that is already there is added to.
  if (!*attributes) *attributes = ippNew();
  ipp_t* attrs = *attributes;
  ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  static const char* const kOverrides[] = {"document-number", "pages"};
  ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported", 2, nullptr,
                kOverrides);
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr,
               "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr,
               "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr,
               "normal");
  // Raw prints a chart to be measured: no tone curve, no ink limit.
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, kColorCorrectionDefault, nullptr, "normal");
  static const char* const kCorrections[] = {"normal", "raw"};
  ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, kColorCorrectionSupported, 2, nullptr,
                kCorrections);
}

// The precision bounds the read, since a string_view need not end in a NUL. Text that is too long
// is cut and still terminated: a field of 4 bytes would hold "mai" of "main".
void CopyText(char* field, size_t size, std::string_view text) {
  std::snprintf(field, size, "%.*s", static_cast<int>(text.size()), text.data());
}

// PAPPL counts sizes and margins in hundredths of a millimetre, so A4 is 21000 by 29700. Width and
// length are copied without conversion and must already be in that unit.
pappl_media_col_t MediaCol(const MediaSize& size) {
  pappl_media_col_t media{};
  CopyText(media.size_name, sizeof media.size_name, size.pwgName);
  media.size_width = size.width;
  media.size_length = size.length;
  media.left_margin = media.right_margin = kMarginHundredthsMm;
  media.top_margin = media.bottom_margin = kMarginHundredthsMm;
  CopyText(media.source, sizeof media.source, "main");
  CopyText(media.type, sizeof media.type, kDefaultMediaType);
  return media;
}

}  // namespace

// True means that the request has been answered here and the caller must not process it further. A
// request without a document-format, with another format or without a printer gives false and is
// left to the caller.
bool RefuseRawStream(pappl_client_t* client) {
  ipp_attribute_t* format =
      ippFindAttribute(papplClientGetRequest(client), "document-format", IPP_TAG_MIMETYPE);
  const char* name = format ? ippGetString(format, 0, nullptr) : nullptr;
  pappl_printer_t* printer = papplClientGetPrinter(client);
  if (!name || std::strcmp(name, kRawStreamFormat) != 0 || !printer) return false;
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  const auto* context = static_cast<const PrinterContext*>(data.extension);
  // A printer without a context is treated like one with raw streams off, as in PrintRawStream.
  if (context && context->rawStreams) return false;
  papplClientRespondIPP(client, IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED,
                        "This printer takes no raw streams (the server runs with raw-streams=no).");
  // The unsupported group follows the operation attributes in an IPP message, so the status and
  // its text are set first.
  ippAddString(papplClientGetResponse(client), IPP_TAG_UNSUPPORTED_GROUP, IPP_TAG_MIMETYPE,
               "document-format", nullptr, name);
  return true;
}

void PrinterCreated(pappl_printer_t* printer, void*) {
  // The printer cannot report its ink levels: each ink is listed, its level
  // unknown.
  static const struct {
    pappl_supply_color_t color;
    const char* description;
  } kInks[] = {{PAPPL_SUPPLY_COLOR_CYAN, "Cyan ink"},
               {PAPPL_SUPPLY_COLOR_MAGENTA, "Magenta ink"},
               {PAPPL_SUPPLY_COLOR_YELLOW, "Yellow ink"},
               {PAPPL_SUPPLY_COLOR_BLACK, "Black ink K"},
               {PAPPL_SUPPLY_COLOR_BLACK, "Black ink k"}};
  // The array, the loop and the count given to PAPPL all have to match the number of entries in
  // kInks.
  pappl_supply_t supplies[5] = {};
  for (size_t i = 0; i < 5; ++i) {
    // Both blacks have the same colour value, so only their descriptions tell them apart.
    supplies[i].color = kInks[i].color;
    CopyText(supplies[i].description, sizeof supplies[i].description, kInks[i].description);
    supplies[i].is_consumed = true;
    supplies[i].level = -1;
    supplies[i].type = PAPPL_SUPPLY_TYPE_INK;
  }
  papplPrinterSetSupplies(printer, 5, supplies);
}

bool DriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri,
                    const char*, pappl_pr_driver_data_t* driverData, ipp_t** attributes,
                    void* data) {
  auto* app = static_cast<AppContext*>(data);
  // Every printer is made here: by an administrator's request, by the web
  // interface, and from the saved state (a device no longer allowed there
  // leaves the printer out).
  std::string why;
  // A null URI is checked as an empty one, which Allows refuses because it has no scheme. Without
  // the server's settings there is no policy to ask, so the device is refused as well.
  if (!app || !app->devices.Allows(deviceUri ? deviceUri : "", &why)) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Refused the device \"%s\": %s.",
             deviceUri ? deviceUri : "", app ? why.c_str() : "no server settings");
    return false;
  }
  std::optional<host::Family> family;
  for (int i = 0; i < kDriverCount; ++i) {
    if (driverName && std::strcmp(driverName, kDrivers[i].name) == 0) {
      family = i == 0 ? host::Family::A : host::Family::B;
    }
  }
  if (!family) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR,
             "No driver \"%s\"; the drivers are corvane_a and corvane_b.",
             driverName ? driverName : "");
    return false;
  }
  const host::ModuleLibrary* module = app ? app->ModuleOf(*family) : nullptr;
  if (!module) {
    // driverName cannot be null here, since a family was found by comparing it.
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "The module for driver \"%s\" is not loaded.",
             driverName);
    return false;
  }
  const PrinterCapabilities caps = CapabilitiesOf(*family);
  // The default media is taken from the front of mediaSizes further down, which would be undefined
  // for an empty list.
  if (caps.mediaSizes.empty() || caps.resolutions.empty()) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Driver \"%s\" has no printable media size.",
             driverName);
    return false;
  }

  // Allocated only after the last check that can refuse the printer, so no early return has to
  // free it. From the assignment to extension on, the driver data owns it.
  auto* printer = new PrinterContext;
  printer->family = *family;
  printer->module = module;
  printer->rawStreams = app->rawStreams;
  driverData->extension = printer;
  driverData->delete_cb = DeletePrinter;
  driverData->printfile_cb = PrintRawStream;
  // PAPPL calls these in the order of a raster job: start of job, then for each page its start,
  // its lines and its end, and last the end of job.
  driverData->rstartjob_cb = StartRasterJob;
  driverData->rstartpage_cb = StartRasterPage;
  driverData->rwriteline_cb = WriteRasterLine;
  driverData->rendpage_cb = EndRasterPage;
  driverData->rendjob_cb = EndRasterJob;
  // The printer's own format: the raw stream when the server takes it;
  // otherwise application/octet-stream, which PAPPL lists anyway, so the raw
  // stream is neither offered nor accepted. The image filters lead to it.
  driverData->format = PrinterFormat(app->rawStreams);

  // The arithmetic below turns the first letter into upper case ('b' gives 'B'), so the family's
  // name must start with a lower-case ASCII letter.
  const std::string family_name(host::FamilyName(*family));
  std::snprintf(driverData->make_and_model, sizeof driverData->make_and_model,
                "Corvane Family %c (model %d)", family_name[0] - 'a' + 'A',
                host::ModelIdentifierOf(*family));
  driverData->ppm = 10;
  driverData->ppm_color = 8;
  driverData->kind = PAPPL_KIND_DOCUMENT | PAPPL_KIND_PHOTO | PAPPL_KIND_ENVELOPE;
  driverData->color_supported =
      PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME;
  driverData->color_default = PAPPL_COLOR_MODE_COLOR;
  driverData->content_default = PAPPL_CONTENT_AUTO;
  driverData->quality_default = IPP_QUALITY_NORMAL;
  driverData->scaling_default = PAPPL_SCALING_AUTO;
  driverData->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  driverData->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
  driverData->duplex = PAPPL_DUPLEX_NONE;
  driverData->sides_supported = PAPPL_SIDES_ONE_SIDED;
  driverData->sides_default = PAPPL_SIDES_ONE_SIDED;
  driverData->finishings = PAPPL_FINISHINGS_NONE;
  driverData->orient_default = IPP_ORIENT_PORTRAIT;
  driverData->identify_cb = IdentifyPrinter;
  driverData->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  driverData->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  driverData->has_supplies = true;
  // The count must match the vendor entries filled in. This one goes with the default and
  // supported values that AddDriverAttributes adds.
  driverData->num_vendor = 1;
  driverData->vendor[0] = kColorCorrection;

  driverData->num_resolution = 0;
  for (int dpi : caps.resolutions) {
    // PAPPL's array has a fixed size; resolutions beyond it are left out rather than written past
    // its end. The media and type loops below do the same.
    if (driverData->num_resolution == PAPPL_MAX_RESOLUTION) break;
    driverData->x_resolution[driverData->num_resolution] = dpi;
    driverData->y_resolution[driverData->num_resolution] = dpi;
    ++driverData->num_resolution;
  }
  // A constant, not a value picked from the list above: whoever changes the resolutions must keep
  // it among them.
  driverData->x_default = driverData->y_default = kNormalResolution;
  driverData->borderless = false;
  driverData->left_right = kMarginHundredthsMm;
  driverData->bottom_top = kMarginHundredthsMm;

  driverData->num_media = 0;
  for (const MediaSize& size : caps.mediaSizes) {
    if (driverData->num_media == PAPPL_MAX_MEDIA) break;
    // Only the pointer is stored, and the driver data outlives caps. The name's text must
    // therefore last as long as the printer and end in a NUL.
    driverData->media[driverData->num_media++] = size.pwgName.data();
  }
  // The first size in the capabilities becomes the default, so their order matters.
  driverData->media_default = MediaCol(caps.mediaSizes.front());
  driverData->num_source = 1;
  driverData->source[0] = "main";
  // Ready media are matched to sources by index, so entry 0 says what is loaded in "main": the
  // default size, until it is changed.
  driverData->media_ready[0] = driverData->media_default;

  driverData->num_type = 0;
  for (const MediaTypeName& type : MediaTypesOf(*family)) {
    if (driverData->num_type == PAPPL_MAX_TYPE) break;
    // The keyword is kept as a pointer too, under the same rule as the size names.
    driverData->type[driverData->num_type++] = type.keyword.data();
  }
  AddDriverAttributes(attributes);
  return true;
}

}  // namespace corvane::printer_app
