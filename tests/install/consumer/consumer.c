// SPDX-License-Identifier: Apache-2.0
/* A host that knows only an installed prefix: it prints one small page
 * through the module it was linked with and checks every result. Exits 0
 * when the job ran and its stream starts with a page header. */
#include <corvane/output.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  CorvaneJob* job = NULL;
  JobSettings settings;
  LineInput line;
  OutputDescriptor* list = NULL;
  uint8_t ink[8] = {0xF0, 0x0F, 0, 0, 0, 0, 0, 0xAA};
  size_t bytes = 0;
  int headerSeen = 0;
  int16_t model = CORVANE_CONSUMER_MODEL;
  int plane;
  int16_t i;

  memset(&settings, 0, sizeof settings);
  settings.quality = 15;
  settings.inkSet = 1;
  settings.rasterWidth = 64;
  if (OutputOpen(&job) != ResultOpened) return 1;
  if (OutputInitTwo(&job, &settings, model) != ResultOk) return 2;
  if (OutputInitPart(&job, &settings) != ResultOk) return 3;

  memset(&line, 0, sizeof line);
  for (plane = 0; plane < 4; ++plane) {
    line.planeLines[plane].data = ink;
    line.planeLines[plane].end = 64;
  }
  if (OutputProduceThree(&job, &line, &list) != ResultOk) return 4;
  for (i = 0; i < list->count; ++i) {
    if (i == 0 && list->entries[0].length >= 2 && list->entries[0].data[0] == 0x1B) headerSeen = 1;
    bytes += list->entries[i].length;
  }
  if (OutputCompleteThree(&job) != ResultOk) return 5;
  if (OutputFlushThree(&job, &list) != ResultOk) return 6;
  for (i = 0; i < list->count; ++i)
    bytes += list->entries[i].length;
  if (OutputCompleteThree(&job) != ResultOk) return 7;
  OutputClose(&job);
  if (!headerSeen) return 8;
  printf("model %d: one page, %zu bytes\n", model, bytes);
  return 0;
}
