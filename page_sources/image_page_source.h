// SPDX-License-Identifier: Apache-2.0
// Pages made of images: each image of a file placed on its own page.
#pragma once

#include <memory>
#include <string>

#include "decoded_image.h"
#include "page_source.h"

namespace corvane::print {

std::unique_ptr<PageSource> MakeImagePageSource(const std::string& path,
                                                std::unique_ptr<ImageSequence> images,
                                                const RenderRequest& request);

}  // namespace corvane::print
