// SPDX-License-Identifier: Apache-2.0
/* Compiled as strict C99: the public header must be valid C. */
#include <string.h>

#include "corvane/output.h"

int16_t corvane_c99_drive(void) {
  CorvaneJob* job = 0;
  JobSettings settings;
  OutputDescriptor* list = 0;
  int16_t result = OutputOpen(&job);
  memset(&settings, 0, sizeof settings);
  settings.rasterWidth = 16;
  if (result == ResultOpened) {
    (void)OutputInitTwo(&job, &settings, ModelIdentifierCorvaneA);
    (void)OutputFlushThree(&job, &list);
    OutputClose(&job);
  }
  return result;
}
