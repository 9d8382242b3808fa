// The renderer's log sink: printf-style messages at five levels. The virtual order
// (detail, warning, unused, error, information) is the renderer's and must not change.
#pragma once

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define VRAY_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define VRAY_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

namespace VUtils {

enum class LogLevel { Detail, Warning, Unused, Error, Info };

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void detail(const char* format, ...) VRAY_PRINTF_FORMAT(2, 3) = 0;
    virtual void warning(const char* format, ...) VRAY_PRINTF_FORMAT(2, 3) = 0;
    // Present in the renderer's interface; nothing in this project calls it.
    virtual void unused(const char* format, ...) VRAY_PRINTF_FORMAT(2, 3) = 0;
    virtual void error(const char* format, ...) VRAY_PRINTF_FORMAT(2, 3) = 0;
    virtual void info(const char* format, ...) VRAY_PRINTF_FORMAT(2, 3) = 0;
};

// Formats printf-style arguments into a string of any length.
std::string formatMessage(const char* format, va_list args);

// Base for sinks that only need one formatted line per message.
class FormattingLogSink : public LogSink {
public:
    void detail(const char* format, ...) override VRAY_PRINTF_FORMAT(2, 3);
    void warning(const char* format, ...) override VRAY_PRINTF_FORMAT(2, 3);
    void unused(const char* format, ...) override VRAY_PRINTF_FORMAT(2, 3);
    void error(const char* format, ...) override VRAY_PRINTF_FORMAT(2, 3);
    void info(const char* format, ...) override VRAY_PRINTF_FORMAT(2, 3);

protected:
    virtual void write(LogLevel level, const std::string& text) = 0;
};

// Keeps every message; tests read them back. Safe to use from several threads.
class RecordingLogSink : public FormattingLogSink {
public:
    struct Entry {
        LogLevel level;
        std::string text;
    };

    std::vector<Entry> entries() const;
    std::vector<std::string> texts(LogLevel level) const;
    size_t count(LogLevel level) const;
    void clear();

protected:
    void write(LogLevel level, const std::string& text) override;

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Prints to stderr with a level prefix; details only when verbose. Used by the render program.
class StderrLogSink : public FormattingLogSink {
public:
    explicit StderrLogSink(bool verbose = false) : verbose_(verbose) {}

protected:
    void write(LogLevel level, const std::string& text) override;

private:
    bool verbose_;
    std::mutex mutex_;
};

// StderrLogSink that also counts the errors logged: the host programs end a render in which a
// plug-in reported one (a material that did not load) with a status of their own.
class ErrorCountingStderrLogSink : public StderrLogSink {
public:
    int errors() const { return errors_.load(); }

protected:
    void write(LogLevel level, const std::string& text) override {
        if (level == LogLevel::Error) ++errors_;
        StderrLogSink::write(level, text);
    }

private:
    std::atomic<int> errors_{0};
};

const char* logLevelName(LogLevel level);

} // namespace VUtils
