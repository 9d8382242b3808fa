// max-host: modules loaded through their exports, their entry point and resources, and scenes
// saved and loaded through the stand-in's streams.
#include <maxhost/params.h>
#include <maxhost/pluginmodule.h>
#include <maxhost/scene.h>
#include <maxsdk/ioapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>
#include <string>

namespace {

std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string events() {
    const char* e = std::getenv("PROBE_DLLMAIN_EVENTS");
    return e ? e : "";
}

std::unique_ptr<maxhost::PluginModule> loadProbe() {
    std::string error;
    auto module = maxhost::PluginModule::load(widen(PROBE_MODULE_PATH), error);
    EXPECT_TRUE(module) << error;
    return module;
}

int* changeCounter(MtlBase* m) { return static_cast<int*>(m->GetInterface(ULONG(0x7777))); }

// The stream of a scene of one object of the probe module: the object's entry, then its block's.
std::vector<std::uint8_t> savedOneObjectScene(const maxhost::PluginModule& module) {
    maxhost::Scene scene({&module});
    scene.create(module.classDesc(0));
    IOResult saved = IO_ERROR;
    std::vector<std::uint8_t> bytes = scene.saveToBytes(saved);
    EXPECT_EQ(saved, IO_OK);
    return bytes;
}

// Loading the damaged stream fails with the reason and leaves the scene it was loaded into as it was.
void expectRefusedAndSceneKept(const maxhost::PluginModule& module, const std::vector<std::uint8_t>& damaged,
                               const std::string& reason) {
    maxhost::Scene target({&module});
    MtlBase* kept = target.create(module.classDesc(0));
    std::string error;
    EXPECT_EQ(target.loadFromBytes(damaged, error), IO_ERROR);
    EXPECT_NE(error.find(reason), std::string::npos) << error;
    ASSERT_EQ(target.rootCount(), 1);
    EXPECT_EQ(target.rootMtlBase(0), kept);
}

TEST(PluginModules, LoadedThroughTheirExportsWithTheEntryPointAroundThem) {
    unsetenv("PROBE_DLLMAIN_EVENTS");
    {
        auto module = loadProbe();
        ASSERT_TRUE(module);
        EXPECT_EQ(events(), "1") << "process attach on load";
        EXPECT_EQ(module->description(), L"Probe Module");
        EXPECT_EQ(module->classCount(), 1);
        EXPECT_NE(module->classDesc(0), nullptr);
        EXPECT_EQ(module->classDesc(1), nullptr);
        EXPECT_EQ(module->version(), 0x65904000u);
        // The handle the module received is the one its resources are found by.
        EXPECT_EQ(std::to_string(reinterpret_cast<std::uintptr_t>(module->handle())),
                  std::string(std::getenv("PROBE_MODULE_HANDLE")));
        wchar_t text[32];
        EXPECT_EQ(LoadStringW(module->handle(), 1, text, 32), 13);
        const std::string path = PROBE_MODULE_PATH;
        EXPECT_EQ(GetModuleHandleW(widen(path.substr(path.rfind('/') + 1)).c_str()), module->handle());
    }
    EXPECT_EQ(events(), "10") << "process detach on unload";
}

TEST(PluginModules, ALibraryWithoutTheExportsIsRefused) {
    std::string error;
    EXPECT_FALSE(maxhost::PluginModule::load(widen(NOT_A_PLUGIN_PATH), error));
    EXPECT_NE(error.find("LibDescription"), std::string::npos) << error;
}

TEST(Scenes, SaveThenLoadGivesBackParametersAndObjectDataWithoutChangeMessages) {
    auto module = loadProbe();
    maxhost::Scene scene({module.get()});
    MtlBase* m = scene.create(module->classDesc(0));
    ASSERT_NE(m, nullptr);
    m->SetName(L"probe \u00e9");
    m->SetGBufID(12);
    IParamBlock2* b = m->ParamBlockAt(0);
    ASSERT_TRUE(maxhost::setParam(b, L"amount", L"0.75", 0));
    ASSERT_TRUE(maxhost::setParam(b, L"count", L"-4", 0));
    ASSERT_TRUE(maxhost::setParam(b, L"file", L"/d/x.orv", 0));
    IOResult saved = IO_ERROR;
    const std::vector<std::uint8_t> bytes = scene.saveToBytes(saved);
    ASSERT_EQ(saved, IO_OK);

    maxhost::Scene loaded({module.get()});
    std::string error;
    ASSERT_EQ(loaded.loadFromBytes(bytes, error), IO_OK) << error;
    ASSERT_EQ(loaded.rootCount(), 1);
    MtlBase* copy = loaded.rootMtlBase(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, m);
    EXPECT_EQ(copy->GetName().str(), L"probe \u00e9");
    EXPECT_EQ(copy->GetGBufID(), 12);
    IParamBlock2* cb = copy->ParamBlockAt(0);
    ASSERT_NE(cb, nullptr);
    for (const wchar_t* name : {L"amount", L"count", L"file"}) {
        const ParamDef* def = maxhost::findParam(b, name);
        EXPECT_EQ(maxhost::formatParam(cb, *def, 0), maxhost::formatParam(b, *def, 0)) << name;
    }
    EXPECT_EQ(*changeCounter(copy), 0) << "loading sends no parameter change";
    EXPECT_EQ(cb->DependentCount(), 1) << "the loaded block replaced the default one";
}

TEST(Scenes, DamagedOrForeignStreamsFailAndKeepTheScene) {
    auto module = loadProbe();
    maxhost::Scene scene({module.get()});
    scene.create(module->classDesc(0));
    IOResult saved = IO_ERROR;
    const std::vector<std::uint8_t> bytes = scene.saveToBytes(saved);

    maxhost::Scene target({module.get()});
    MtlBase* kept = target.create(module->classDesc(0));
    std::string error;
    for (std::size_t cut : {std::size_t(0), std::size_t(7), bytes.size() / 2, bytes.size() - 2}) {
        std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(target.loadFromBytes(part, error), IO_ERROR) << "cut at " << cut;
        ASSERT_EQ(target.rootCount(), 1);
        EXPECT_EQ(target.rootMtlBase(0), kept);
    }
    maxhost::Scene withoutClasses({});
    EXPECT_EQ(withoutClasses.loadFromBytes(bytes, error), IO_ERROR);
    EXPECT_NE(error.find("unknown class"), std::string::npos) << error;
}

// A stream in which an object references itself, or objects reference each other in a ring:
// each would keep the others alive for ever. The load refuses it and keeps the scene.
TEST(Scenes, ReferenceCyclesFailTheLoad) {
    auto module = loadProbe();
    const std::vector<std::uint8_t> bytes = savedOneObjectScene(*module);
    // Entry 0 is the material, entry 1 its block; the material's references chunk (id 0x1004,
    // eight bytes) holds one reference, to entry 1. It is pointed at the material itself.
    const std::uint8_t refsToBlock[] = {0x04, 0x10, 8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(refsToBlock), std::end(refsToBlock));
    ASSERT_NE(at, bytes.end());
    std::vector<std::uint8_t> selfRef = bytes;
    selfRef[static_cast<std::size_t>(at - bytes.begin()) + 10] = 0;
    expectRefusedAndSceneKept(*module, selfRef, "reference cycle");
    // Leak checking (the sanitizer build) finds a material left holding itself.
}

// An entry whose header chunk comes twice would make two objects for one entry, and the first
// would be lost (leak checking in the sanitizer build sees it). The load refuses it.
TEST(Scenes, AnEntryWithTwoHeadersFailsTheLoad) {
    auto module = loadProbe();
    const std::vector<std::uint8_t> bytes = savedOneObjectScene(*module);
    // Chunks are a 16-bit id and a 32-bit payload length. The stream opens with the scene chunk,
    // the first entry's chunk and that entry's header chunk (id 0x1002); the header chunk is
    // repeated, and the two chunks around it grow by its size.
    auto u32At = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16
               | std::uint32_t(bytes[at + 3]) << 24;
    };
    constexpr std::size_t kChunkHeader = 6, kHeaderChunk = 2 * kChunkHeader;
    ASSERT_GT(bytes.size(), kHeaderChunk + kChunkHeader);
    ASSERT_EQ(bytes[kHeaderChunk], 0x02);
    ASSERT_EQ(bytes[kHeaderChunk + 1], 0x10);
    const std::size_t headerSize = kChunkHeader + u32At(kHeaderChunk + 2);
    std::vector<std::uint8_t> twice = bytes;
    twice.insert(twice.begin() + std::ptrdiff_t(kHeaderChunk + headerSize), bytes.begin() + std::ptrdiff_t(kHeaderChunk),
                 bytes.begin() + std::ptrdiff_t(kHeaderChunk + headerSize));
    for (std::size_t lengthAt : {std::size_t(2), kChunkHeader + 2}) {
        const std::uint32_t grown = u32At(lengthAt) + std::uint32_t(headerSize);
        for (int k = 0; k < 4; ++k) twice[lengthAt + std::size_t(k)] = std::uint8_t(grown >> (8 * k));
    }
    expectRefusedAndSceneKept(*module, twice, "two headers");
}

TEST(Scenes, AFailingWriteIsReported) {
    auto module = loadProbe();
    maxhost::Scene scene({module.get()});
    scene.create(module->classDesc(0));
    MemorySave out;
    out.failWritesFrom(3);
    EXPECT_EQ(scene.save(out), IO_ERROR);
    EXPECT_EQ(out.openChunkDepth(), 0) << "every chunk the host opened is closed";
}

} // namespace
