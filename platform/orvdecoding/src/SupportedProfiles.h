// What this library version can decode.
#pragma once

#include "FileModel.h"

namespace orv {
namespace detail {

// True when the representation's compatibility class and every feature it
// requires are known to this library and its root node can be decoded.
bool isSupportedBySdk(const decoding::v1_9::OrvRepresentation& representation);

}  // namespace detail
}  // namespace orv
