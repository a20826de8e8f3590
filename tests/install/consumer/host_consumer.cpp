// SPDX-License-Identifier: Apache-2.0
// A C++ program that knows only an installed prefix: it reads the print-mode
// catalogue of the host library it was linked with. Exits 0 when both
// families list their modes.
#include <corvane/host/print_modes.h>

#include <cstdio>

int main() {
  using corvane::host::Catalogue;
  using corvane::host::Family;
  const size_t a = Catalogue(Family::A).size();
  const size_t b = Catalogue(Family::B).size();
  std::printf("host library: %zu modes for family A, %zu for family B\n", a, b);
  return a == 315 && b == 323 ? 0 : 1;
}
