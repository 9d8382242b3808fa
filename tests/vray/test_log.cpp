/*
 * Tests the recording log sink. Each level-named call made through the base LogSink interface
 * stores one entry holding its level and its printf-formatted text, and entries keep call order.
 * Long texts keep every character, and calls made from several threads at once are all recorded.
 */
#include <vray/log.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using VUtils::LogLevel;
using VUtils::RecordingLogSink;

TEST(LogSink, EachOperationRecordsItsOwnLevelWithPrintfFormatting) {
    RecordingLogSink sink;
    // Binding the recorder to a base reference routes every call through the virtual LogSink
    // interface rather than the recording class itself.
    VUtils::LogSink& log = sink;   // called through the interface, as the plug-ins do
    log.detail("[Orv] Size: %dx%d pix", 512, 256);
    log.warning("[Orv] %s", "No filepath given");
    log.unused("%d", 1);
    log.error("[Orv] %s", "Cannot load x");
    log.info("[Orv] Open file: \"%s\"", "a.orv");

    const auto e = sink.entries();
    ASSERT_EQ(e.size(), 5u);
    const LogLevel levels[] = {LogLevel::Detail, LogLevel::Warning, LogLevel::Unused, LogLevel::Error, LogLevel::Info};
    const char* texts[] = {"[Orv] Size: 512x256 pix", "[Orv] No filepath given", "1", "[Orv] Cannot load x",
                           "[Orv] Open file: \"a.orv\""};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(e[i].level, levels[i]) << i;
        EXPECT_EQ(e[i].text, texts[i]) << i;
    }
    EXPECT_EQ(sink.count(LogLevel::Error), 1u);
    EXPECT_EQ(sink.texts(LogLevel::Warning), std::vector<std::string>{"[Orv] No filepath given"});
}

TEST(LogSink, LongMessagesAreNotTruncated) {
    RecordingLogSink sink;
    const std::string big(5000, 'x');
    sink.error("[Orv] %s", big.c_str());
    // The "[Orv] " prefix adds six characters, so the 5000 x's must come back as 5006 characters;
    // any fixed-size format buffer would show here as a shorter text.
    EXPECT_EQ(sink.texts(LogLevel::Error).at(0).size(), big.size() + 6);
}

TEST(LogSink, RecordingIsSafeFromManyThreads) {
    RecordingLogSink sink;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&sink, t] {
            for (int i = 0; i < 100; ++i) sink.info("thread %d message %d", t, i);
        });
    for (auto& th : threads) th.join();
    // Four threads each log 100 messages, so 400 Info entries are expected; an entry lost to a
    // race between threads would lower the count.
    EXPECT_EQ(sink.count(LogLevel::Info), 400u);
}

} // namespace
