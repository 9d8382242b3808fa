/*
 * Turns printf-style log calls into strings and hands them to sinks. Each level method of
 * FormattingLogSink comes from one macro: it formats its arguments with formatMessage and passes
 * the level and text to write. RecordingLogSink keeps the entries in memory under a mutex for
 * later queries. StderrLogSink prints each entry with a level tag.
 */
#include <vray/log.h>

#include <cstdio>

namespace VUtils {

std::string formatMessage(const char* format, va_list args) {
    if (!format) return std::string();
    va_list measure;
    va_copy(measure, args);
    // vsnprintf consumes a va_list, so the measuring pass works on a copy and the original stays
    // usable for the real write below.
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // An empty result or an encoding error (negative return) both give an empty string, so nothing
    // is written into the buffer.
    if (n <= 0) return std::string();
    // One extra byte holds the terminator that vsnprintf always writes; the resize then drops it.
    // For example, "%d" with 42 gives n = 2, a 3-byte buffer and a 2-character result.
    std::string text(size_t(n) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(size_t(n));
    return text;
}

const char* logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Detail: return "detail";
    case LogLevel::Warning: return "warning";
    case LogLevel::Unused: return "unused";
    case LogLevel::Error: return "error";
    case LogLevel::Info: return "info";
    }
    return "?";
}

// Expands to one variadic method per level; the va_list is ended before write, so write never sees
// it.
#define ORV_FORWARD_LEVEL(method, level)                         \
    void FormattingLogSink::method(const char* format, ...) {   \
        va_list args;                                           \
        va_start(args, format);                                 \
        std::string text = formatMessage(format, args);         \
        va_end(args);                                           \
        write(level, text);                                     \
    }

ORV_FORWARD_LEVEL(detail, LogLevel::Detail)
ORV_FORWARD_LEVEL(warning, LogLevel::Warning)
ORV_FORWARD_LEVEL(unused, LogLevel::Unused)
ORV_FORWARD_LEVEL(error, LogLevel::Error)
ORV_FORWARD_LEVEL(info, LogLevel::Info)
#undef ORV_FORWARD_LEVEL

void RecordingLogSink::write(LogLevel level, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({level, text});
}

std::vector<RecordingLogSink::Entry> RecordingLogSink::entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

std::vector<std::string> RecordingLogSink::texts(LogLevel level) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const Entry& e : entries_)
        if (e.level == level) out.push_back(e.text);
    return out;
}

size_t RecordingLogSink::count(LogLevel level) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const Entry& e : entries_) n += (e.level == level);
    return n;
}

void RecordingLogSink::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

void StderrLogSink::write(LogLevel level, const std::string& text) {
    // Detail messages are dropped unless the sink is verbose; the check comes before the lock, so
    // dropped messages cost no locking.
    if (level == LogLevel::Detail && !verbose_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A newline is appended only when the text does not already end in one, so each entry ends
    // with exactly one newline.
    std::fprintf(stderr, "[%s] %s%s", logLevelName(level), text.c_str(),
                 (!text.empty() && text.back() == '\n') ? "" : "\n");
}

} // namespace VUtils
