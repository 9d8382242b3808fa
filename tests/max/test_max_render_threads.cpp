// Orv Materials rendered through the 3ds Max module on eight render threads while the
// application keeps editing and evaluating the material (the user dragging a spinner during an
// interactive render). The render threads read the material's placement and parameters without
// a lock, so the render shades with the values of render start throughout: the image equals an
// undisturbed render of the same seed, and nothing is shared unsafely (the tsan run).
#include "MaxRenderFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace orvplugin;

vrayhost::RenderOptions eightThreads() {
    vrayhost::RenderOptions o;
    o.width = o.height = 24;
    o.samplesPerPixel = 4;
    o.threads = 8;
    o.seed = 17;
    return o;
}

// Renderer hooks: from frame begin to frame end another thread edits the material and evaluates
// it, as the application's main thread does while the renderer's threads shade. Frame begin
// returns once the first edit has been evaluated, so every render thread starts after it.
class EditsDuringTheFrame : public VUtils::VRayPluginInterface {
public:
    explicit EditsDuringTheFrame(MaxOrvMaterial* material) : material_(material) {}
    void frameBegin(VUtils::VRayRenderer*) override {
        stop_ = false;
        editor_ = std::thread([this] {
            for (int i = 0; !stop_; ++i) {
                set(material_, L"texunitsize", i % 2 ? L"3" : L"7");
                set(material_, L"texrotation", i % 2 ? L"45" : L"90");
                set(material_, L"texoffset", i % 2 ? L"0.5,0.25,0" : L"0.1,0.7,0");
                set(material_, L"reflect_subdivs", i % 2 ? L"5" : L"3");
                set(material_, L"worldunitsize", i % 2 ? L"2" : L"4");
                evaluate(material_);
                std::lock_guard<std::mutex> lock(mutex_);
                ++edits_;
                edited_.notify_all();
            }
        });
        std::unique_lock<std::mutex> lock(mutex_);
        edited_.wait(lock, [this] { return edits_ > 0; });
    }
    void frameEnd(VUtils::VRayRenderer*) override {
        stop_ = true;
        editor_.join();
    }
    int applyParameter(VUtils::VRayPluginParameter*) override { return 0; }
    VUtils::VRayPluginParameter* getParameter(const char*) override { return nullptr; }
    int edits() {
        std::lock_guard<std::mutex> lock(mutex_);
        return edits_;
    }

private:
    MaxOrvMaterial* material_;
    std::thread editor_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable edited_;
    int edits_ = 0;
};

void placeAtStart(MaxOrvMaterial* material) {
    set(material, L"texunitsize", L"1.5");
    set(material, L"texrotation", L"0");
    set(material, L"texoffset", L"0,0,0");
    set(material, L"reflect_subdivs", L"2");
    set(material, L"worldunitsize", L"1");
    evaluate(material);
}

class EditedWhileRendering : public ::testing::TestWithParam<const char*> {};

TEST_P(EditedWhileRendering, RendersWithTheValuesOfRenderStart) {
    const std::wstring path = writeSample(GetParam());
    ASSERT_FALSE(path.empty());
    Objects objects;
    MaxOrvMaterial* material = objects.newMaterial();
    set(material, L"filename", path);
    placeAtStart(material);
    const vrayhost::RenderResult undisturbed = maxhost::renderMaterial(material, eightThreads());

    EditsDuringTheFrame edits(material);
    const vrayhost::RenderResult edited = maxhost::renderMaterial(material, eightThreads(), nullptr, {&edits});
    EXPECT_GT(edits.edits(), 0);
    for (const vrayhost::RenderResult* r : {&undisturbed, &edited}) {
        EXPECT_EQ(r->stats.outstandingBsdfs, 0u);
        EXPECT_EQ(r->stats.bsdfAcquireFailures, 0u);
        EXPECT_GT(r->beauty.mean(), 0.02) << "not black";
    }
    EXPECT_TRUE(edited.beauty.rgb == undisturbed.beauty.rgb) << "the edits reached the render threads";

    // The next evaluation takes the edits.
    evaluate(material);
    EXPECT_TRUE(material->uvUnitSize == 3.0f || material->uvUnitSize == 7.0f) << material->uvUnitSize;
}

std::string caseName(const ::testing::TestParamInfo<const char*>& info) {
    std::string s = info.param;
    s = s.substr(0, s.find('.'));
    for (char& c : s)
        if (c == '_') c = 'X';
    return s;
}

// A textured SVBRDF, the car paint's decoder-driven model and the volumetric BSDF's pools.
INSTANTIATE_TEST_SUITE_P(Samples, EditedWhileRendering,
                         ::testing::Values("ward_fabric.orv", "car_paint.orv", "volumetric_spectral.orv"), caseName);

} // namespace
