// The plug-in's console lines written from two threads at once; this binary also runs under the
// thread sanitizer.
#include <ConsoleOutput.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Lines written from two threads at once reach the sink one at a time: the sink (the
// application's console) is not made for concurrent calls. It notes any call that finds
// another still inside.
TEST(ConsoleOutput, LinesFromTwoThreadsReachTheSinkOneAtATime) {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> lines{0};
    orvmaya::setConsoleSink([&](orvmaya::ConsoleStream, const std::string& line) {
        if (inside.fetch_add(1) != 0) ++overlaps;
        for (int i = 0; i < 50; ++i) std::this_thread::yield();
        lines += line.empty() ? 0 : 1;
        inside.fetch_sub(1);
    });
    auto writer = [](const char* text) {
        for (int i = 0; i < 200; ++i) orvmaya::writeConsoleLine(orvmaya::ConsoleStream::Output, text);
    };
    std::thread a(writer, "from a");
    std::thread b(writer, "from b");
    a.join();
    b.join();
    orvmaya::setConsoleSink(nullptr);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(lines.load(), 400);
}

} // namespace
