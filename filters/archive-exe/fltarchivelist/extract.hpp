// Writing one member of the open archive to a descriptor of the host's.
#pragma once

#include <cstdint>

#include "archive.hpp"
#include "sf/hostif.h"

namespace ziparchive {

// The request block's member, decoded and written to its descriptor; the
// outcome (SF_EXTRACT_...) goes to *result when it is given.
void ExtractMember(Doc& d, uint16_t requestBlock, SFPROGRESS_FN progress, uint32_t progressValue,
                   uint16_t* result);

}  // namespace ziparchive
