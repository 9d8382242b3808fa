// The render host of version 6 loads only the library built for it: the interface tables of
// the others differ, so it refuses them with a reason that names the version.
#include "VrayMayaFixtures.h"

namespace vraymaya_test {
namespace {

TEST(VrayMayaVersions, HostLoadsOnlyItsOwnVersion) {
    const struct {
        const char* path;
        bool loads;
        const char* reason;
    } cases[] = {
        {VRAYMAYA_LIBRARY, true, ""},
        {VRAYMAYA_V5_LIBRARY, false, "was built for renderer version 4 or 5, not 6"},
        {VRAYMAYA_V4_LIBRARY, false, "was built for renderer version 4 or 5, not 6"},
    };
    for (const auto& c : cases) {
        vrayhost::PluginManager plugins;
        std::string error;
        EXPECT_EQ(plugins.loadLibrary(c.path, error), c.loads) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(plugins.host().entries().size(), c.loads ? 2u : 0u) << c.path;
    }
}

} // namespace
} // namespace vraymaya_test
