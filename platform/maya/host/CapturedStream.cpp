/*
 * Redirects a file descriptor into a new temporary file for as long as the object lives. text()
 * puts the descriptor back once, reads the file, deletes it and keeps the contents. The destructor
 * calls text(), so the descriptor is put back even when nobody reads the text.
 */
#include <mayahost/CapturedStream.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace mayahost {

CapturedStream::CapturedStream(int fd, bool freshStream) : fd_(fd) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-maya-capture-XXXXXX";
    const int file = mkstemp(&pattern[0]);
    if (file < 0) return;
    path_ = pattern;
    // Pending stdio output is flushed first, so text buffered before the capture is not written
    // into the file.
    std::fflush(nullptr);
    saved_ = dup(fd_);
    if (saved_ < 0) {
        close(file);
        std::remove(path_.c_str());
        return;
    }
    // For a fresh capture of descriptor 1, stdout itself is reopened on the file, so stdio writes
    // get a buffer of their own there.
    if (freshStream && fd_ == 1) {
        close(file);
        // freopen reopens on the lowest free descriptor, which is 1 once it is closed.
        close(1);
        if (std::freopen(path_.c_str(), "w", stdout) == nullptr || fileno(stdout) != 1) std::abort();
        return;
    }
    dup2(file, fd_);
    close(file);
}

CapturedStream::~CapturedStream() { text(); }

std::string CapturedStream::text() {
    // After the first call, this returns the kept text without touching any descriptor.
    if (done_ || saved_ < 0) return text_;
    done_ = true;
    // Flushing before dup2 sends text still in stdio buffers into the file rather than to the
    // restored descriptor.
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    text_ = all.str();
    std::remove(path_.c_str());
    return text_;
}

} // namespace mayahost
