// Statics that must exist once per process, whatever module uses them.
#include <vray/pool.h>
#include <vray/renderchannels.h>

namespace VUtils {

PoolCounters& poolCounters() {
    static PoolCounters counters;
    return counters;
}

namespace {
const int kReflectAliases[] = {100, 101, 102, 105, 106, 107, 108, 110, 111, 112, 118, 119, 128, 129,
                               130, 131, 145, 150, 151, 183, 184, 185, 189, 190, 191, 194, 195};
}

const RenderChannelsInfo RenderChannelsInfo::reflectChannels = {
    kReflectAliases, int(sizeof(kReflectAliases) / sizeof(kReflectAliases[0]))};

} // namespace VUtils
