// SPDX-License-Identifier: Apache-2.0
// Media types by name, as the filter and the PPD files use them: the host
// library's table, the same one the printer application offers.
#pragma once

#include "corvane/host/media_types.h"

namespace corvane::cups {

using host::MediaType;
using host::MediaTypeByCode;
using host::MediaTypeByName;
using host::MediaTypes;

}  // namespace corvane::cups
