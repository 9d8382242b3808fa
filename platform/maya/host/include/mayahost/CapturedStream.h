// What a plug-in writes to the process's standard streams, read back by the application: the
// node plug-in reports a material it cannot load only there.
#pragma once

#include <string>

namespace mayahost {

// Everything written to one file descriptor (1 or 2) while the object lives. With
// freshStream the C stream of the descriptor is reopened, so that its orientation (narrow
// or wide) is not yet fixed, as at the start of a process.
class CapturedStream {
public:
    explicit CapturedStream(int fd, bool freshStream = false);
    ~CapturedStream();
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    // False when nothing could be captured (no temporary file); the descriptor is then untouched.
    bool capturing() const { return saved_ >= 0; }
    // Stops capturing (once) and answers the text.
    std::string text();

private:
    int fd_;
    int saved_ = -1;
    std::string path_;
    std::string text_;
    bool done_ = false;
};

} // namespace mayahost
