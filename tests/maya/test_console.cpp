// The plug-in's console lines leave as UTF-8 on the narrow stream.
#include <ConsoleOutput.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

TEST(ConsoleOutput, OneSinkReceivesWholeLinesWithTheirStream) {
    std::vector<std::pair<orvmaya::ConsoleStream, std::string>> seen;
    // The sink captures the local vector by reference, so it is cleared again before the test
    // returns.
    orvmaya::setConsoleSink([&](orvmaya::ConsoleStream s, const std::string& line) { seen.emplace_back(s, line); });
    orvmaya::writeConsoleLine(orvmaya::ConsoleStream::Output, "Loading Orv file m\xc3\xa9tal.orv");
    // Only the stream of this second line is checked, not its text.
    orvmaya::writeConsoleLine(orvmaya::ConsoleStream::Error, "\nAPI error detected in x at line 82");
    orvmaya::setConsoleSink(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, orvmaya::ConsoleStream::Output);
    EXPECT_EQ(seen[0].second, "Loading Orv file m\xc3\xa9tal.orv");
    EXPECT_EQ(seen[1].first, orvmaya::ConsoleStream::Error);
}

TEST(ConsoleOutput, StandardOutputStaysNarrow) {
    // As at the start of a process: the first write decides the stream's orientation.
    std::fflush(stdout);
    const int saved = dup(1);
    char path[] = "/tmp/orv-console-XXXXXX";
    close(mkstemp(path));
    // Closing descriptor 1 first lets freopen's new descriptor take that lowest free number, so
    // writes to descriptor 1 reach the file too.
    close(1);
    ASSERT_NE(std::freopen(path, "w", stdout), nullptr);
    orvmaya::writeConsoleLine(orvmaya::ConsoleStream::Output, "Loading Orv file m\xc3\xa9tal.orv");
    // fwide with mode 0 only queries the orientation: negative is narrow, zero is not yet
    // oriented, positive is wide.
    const int orientation = fwide(stdout, 0);
    std::printf("narrow\n");
    std::fflush(stdout);
    // Restores the saved descriptor as 1, so later output goes to the original standard output
    // again.
    dup2(saved, 1);
    close(saved);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    EXPECT_EQ(text, "Loading Orv file m\xc3\xa9tal.orv\nnarrow\n");
    EXPECT_LE(orientation, 0) << "stdout never became wide-oriented";
}

} // namespace
