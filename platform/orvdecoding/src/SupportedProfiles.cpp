#include "SupportedProfiles.h"

#include <cstring>

namespace orv {
namespace detail {
namespace {

struct Known {
    const char* name;
    std::int32_t version;
};

// Compatibility classes this library decodes, with the newest version it reads.
const Known kClasses[] = {
    {"OrvSvbrdfWard", 3}, {"OrvSvbrdfGGX", 3}, {"OrvEPSvbrdfGGX", 3},
    {"OrvCarPaint", 1},   {"OrvCarPaint2", 2}, {"OrvVolumetric", 1},
};

// Features a representation may require on top of its class.
const Known kFeatures[] = {
    {"OrvSvbsdfGGX", 1}, {"OrvSvbsdfGGXDirac", 1}, {"CCRefract", 1}, {"CCNoRefract", 1}, {"Sheen", 1},
};

template <std::size_t N>
bool known(const Known (&list)[N], const std::string& name, std::int32_t version) {
    for (const auto& k : list)
        if (name == k.name && version <= k.version) return true;
    return false;
}

}  // namespace

bool isSupportedBySdk(const decoding::v1_9::OrvRepresentation& rep) {
    if (!rep.compatibilityClass || !known(kClasses, *rep.compatibilityClass, rep.compatibilityVersion)) return false;
    for (const auto& f : rep.requiredFeatures)
        if (!known(kFeatures, f.first, f.second) && !known(kClasses, f.first, f.second)) return false;
    return rep.root.has(format::kNodeDecodable);
}

}  // namespace detail
}  // namespace orv
