/*
 * Tests parameter descriptions, the parameter lists made from them, text parsing of single
 * parameters, CharString, and registration with a host. A description keeps its parameters in
 * declaration order with kind, default, extra value and optional UI guides, and it refuses empty,
 * null and duplicate names. A list made by newParameterList binds caller-owned cache variables by
 * name: binding writes the declared default and each later setParameter writes the new value. Both
 * steps refuse a kind mismatch or an unknown name. Registration hands the description to the host
 * under the given descriptor and does nothing without a host.
 */
#include <vray/charstring.h>
#include <vray/params.h>
#include <vray/pluginhost.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using VUtils::CharString;
using VUtils::DefaultParameter;
using VUtils::ParamType;
using VUtils::VRayParameterListDesc;

// Adds one parameter of each of the five kinds in a fixed order, so indices 0 to 4 are filename,
// texunitsize, flip, representation_index and uvwgen_node; the index checks in the tests below
// rely on that order.
void addAllKinds(VRayParameterListDesc& d) {
    d.addParamString("filename", "", -1, "Orv filename");
    d.addParamFloat("texunitsize", 1.0f, -1, "UV Unit Size in MM", "minValue=(0), maxValue=(1000)");
    d.addParamBool("flip", false, -1, "Flip (vertical)");
    d.addParamInt("representation_index", -1, -1, "Representation index in the material");
    d.addParamPlugin("uvwgen_node", VUtils::UVW_GENERATOR_INTERFACE_ID, -1, "The uvw generator", "gpuSupport=(none)");
}

TEST(ParameterListDesc, KeepsDeclarationOrderKindsDefaultsAndGuides) {
    VRayParameterListDesc d;
    addAllKinds(d);
    ASSERT_EQ(d.count(), 5);
    EXPECT_EQ(d.param(0).name, "filename");
    EXPECT_EQ(d.param(1).type, ParamType::Float);
    EXPECT_FLOAT_EQ(d.param(1).defaultFloat, 1.0f);
    EXPECT_TRUE(d.param(1).hasUiGuides);
    EXPECT_EQ(d.param(1).uiGuides, "minValue=(0), maxValue=(1000)");
    EXPECT_FALSE(d.param(2).hasUiGuides);   // null guides stay distinguishable from empty ones
    EXPECT_EQ(d.param(3).defaultInt, -1);
    // The third argument of every add call is kept as the parameter's extra value, here -1.
    EXPECT_EQ(d.param(3).extra, -1);
    EXPECT_EQ(d.param(4).pluginInterface, VUtils::UVW_GENERATOR_INTERFACE_ID);
    EXPECT_EQ(d.indexOf("flip"), 2);
    EXPECT_EQ(d.find("nope"), nullptr);
}

TEST(ParameterListDesc, RefusesEmptyAndDuplicateNames) {
    VRayParameterListDesc d;
    d.addParamInt("a", 0, -1, "");
    // The second "a" throws and the first one stays, which is why the count below is still 1.
    EXPECT_THROW(d.addParamInt("a", 1, -1, ""), std::invalid_argument);
    EXPECT_THROW(d.addParamFloat("", 1.0f, -1, ""), std::invalid_argument);
    EXPECT_THROW(d.addParamFloat(nullptr, 1.0f, -1, ""), std::invalid_argument);
    EXPECT_EQ(d.count(), 1);
}

TEST(ParameterList, BindingWritesDefaultsAndSettingWritesTheCache) {
    VRayParameterListDesc d;
    addAllKinds(d);
    // The unique_ptr takes the list returned by newParameterList and destroys it at the end of the
    // test.
    std::unique_ptr<VUtils::VRayParameterList> list(d.newParameterList());
    CharString filename;
    float unit = 0.0f;
    // flip starts at 7, so reading 0 after binding proves the bind wrote the false default instead
    // of leaving the variable alone.
    int flip = 7, repr = 0;
    // A non-null sentinel that is never dereferenced, only checked to be overwritten with the
    // plug-in parameter's null default.
    VUtils::PluginBase* uvw = reinterpret_cast<VUtils::PluginBase*>(0x1);
    ASSERT_TRUE(list->setParamCache("filename", &filename, 1));
    ASSERT_TRUE(list->setParamCache("texunitsize", &unit));
    ASSERT_TRUE(list->setParamCache("flip", &flip));   // bools bind through the int form
    ASSERT_TRUE(list->setParamCache("representation_index", &repr));
    ASSERT_TRUE(list->setParamCache("uvwgen_node", &uvw));
    EXPECT_TRUE(filename.isSet());
    // The default of filename is empty text, so the cache becomes set but empty, unlike a freshly
    // constructed CharString, which is unset.
    EXPECT_TRUE(filename.empty());
    EXPECT_FLOAT_EQ(unit, 1.0f);
    EXPECT_EQ(flip, 0);
    EXPECT_EQ(repr, -1);
    EXPECT_EQ(uvw, nullptr);

    DefaultParameter name("filename", ParamType::String);
    name.setString("a/b.orv");
    // setParameter returns 1 when the value was accepted and written into the bound cache.
    EXPECT_EQ(list->setParameter(&name), 1);
    EXPECT_STREQ(filename.ptr(), "a/b.orv");
    DefaultParameter f("flip", ParamType::Bool);
    f.setBool(true);
    EXPECT_EQ(list->setParameter(&f), 1);
    EXPECT_EQ(flip, 1);
    // getParam returns the value the list itself holds, which must match what was written to the
    // cache.
    EXPECT_STREQ(list->getParam("filename")->getString(), "a/b.orv");
}

TEST(ParameterList, RefusesWhatDoesNotFit) {
    VRayParameterListDesc d;
    addAllKinds(d);
    std::unique_ptr<VUtils::VRayParameterList> list(d.newParameterList());
    float unit = 0.0f;
    int wrong = 0;
    // A cache of the wrong kind or an unknown name is refused and left untouched.
    EXPECT_FALSE(list->setParamCache("texunitsize", &wrong)) << "float parameter bound to an int";
    EXPECT_FALSE(list->setParamCache("missing", &unit)) << "unknown name";
    EXPECT_EQ(wrong, 0);

    DefaultParameter asString("texunitsize", ParamType::String);
    asString.setString("2");
    // The kinds of the value and the declaration must match: a String value is refused for a Float
    // parameter even though its text "2" would parse as a number.
    EXPECT_EQ(list->setParameter(&asString), 0) << "value of another kind";
    DefaultParameter unknown("nope", ParamType::Int);
    EXPECT_EQ(list->setParameter(&unknown), 0) << "unknown name";
    // A null parameter returns 0 rather than being dereferenced.
    EXPECT_EQ(list->setParameter(nullptr), 0) << "null parameter";
    EXPECT_EQ(list->getParam("nope"), nullptr);
}

TEST(DefaultParameter, ParsesTextByKindAndRejectsGarbage) {
    struct Case {
        ParamType type;
        const char* text;
        bool ok;
        const char* why;
    };
    const Case cases[] = {
        {ParamType::Int, "12", true, "plain int"},
        {ParamType::Int, "12x", false, "trailing junk"},
        {ParamType::Int, "99999999999", false, "out of int range"},
        {ParamType::Float, "0.25", true, "plain float"},
        {ParamType::Float, "nan", false, "not finite"},
        {ParamType::Float, "", false, "empty"},
        {ParamType::Bool, "true", true, "word"},
        {ParamType::Bool, "yes please", false, "unknown word"},
        {ParamType::String, "any text", true, "strings take anything"},
        {ParamType::Plugin, "x", false, "plug-ins are not given as text"},
    };
    // Each case builds a fresh parameter of the given kind, so no value is left over from an
    // earlier case, and compares the success flag of setFromText with the expectation.
    for (const Case& c : cases) {
        DefaultParameter p("p", c.type);
        EXPECT_EQ(p.setFromText(c.text), c.ok) << c.why;
    }
}

TEST(CharString, UnsetAndEmptyDifferAndCopiesOwnTheirText) {
    CharString a;
    EXPECT_FALSE(a.isSet());
    EXPECT_TRUE(a.empty());
    // Assigning empty text marks the string as set, so unset and empty stay two different states.
    a = "";
    EXPECT_TRUE(a.isSet());
    a = "abc";
    CharString b = a;
    // The source points into a's own buffer, so set must read it before it replaces the storage;
    // the result is "bc".
    a.set(a.ptr() + 1);   // from its own storage
    EXPECT_STREQ(a.ptr(), "bc");
    // b was copied from a before the change and owns its own "abc".
    EXPECT_STREQ(b.ptr(), "abc");
    CharString c = std::move(b);
    // The moved-from string reports itself unset.
    EXPECT_FALSE(b.isSet());
    EXPECT_EQ(c.str(), "abc");
}

// Host stub that only remembers the last registerParameterList call; registering and removing
// descriptors do nothing.
class RecordingHost : public VUtils::VRayPluginHostInterface {
public:
    void registerDescriptor(VUtils::PluginDesc*) override {}
    void removeDescriptor(VUtils::PluginDesc*) override {}
    void registerParameterList(VUtils::PluginDesc* desc, const VRayParameterListDesc* params) override {
        lastDesc = desc;
        lastParams = params;
    }
    VUtils::PluginDesc* lastDesc = nullptr;
    const VRayParameterListDesc* lastParams = nullptr;
};

TEST(ParameterListDesc, RegistersWithTheHostUnderTheDescriptor) {
    VRayParameterListDesc d;
    RecordingHost host;
    // The fake descriptor pointer is only compared, never dereferenced.
    auto* fakeDesc = reinterpret_cast<VUtils::PluginDesc*>(0x10);
    d.registerParameters(&host, fakeDesc);
    EXPECT_EQ(host.lastDesc, fakeDesc);
    EXPECT_EQ(host.lastParams, &d);
    d.registerParameters(nullptr, fakeDesc);   // no host: nothing happens
}

} // namespace
