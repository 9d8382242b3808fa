// Loading the node plug-in as the application does, reading what it prints, and the
// material files the tests feed it.
#pragma once

#include <mayahost/CapturedStream.h>
#include <mayahost/HostSession.h>
#include <mayastandin/StandIn.h>

#include <OrvFixtures.h>

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace mayatest {

namespace w = orv::writer;

using mayahost::CapturedStream;

// A test with the plug-in loaded through its entry points, a clean console and renderer.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    bool run(const std::string& line);  // fails the test on an error line
    std::string runOutput(const std::string& line);
    MObject node(const std::string& name) const { return mayastandin::findNode(name); }
    std::array<double, 3> colour(const std::string& plug);
    void setText(const std::string& plug, const std::string& text);
    void setNumbers(const std::string& plug, const std::vector<double>& numbers);

    mayahost::HostSession session_;
    fixtures::TempDir dir_;
};

std::string pluginPath();

// A file of one SVBRDF material whose only textures are the given ones.
w::File materialWithTextures(const std::vector<w::Texture>& textures, const std::wstring& name = L"Fixture");

} // namespace mayatest
