// The file that a fuzz target hands to path-based readers: one anonymous in-memory file per
// process (memfd), reached through /proc/self/fd. It never has a name in any directory, so
// nothing is left behind, also when the process is killed by a crash or a time-out.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

namespace fuzzing {

class MemoryFile {
public:
    // Exits the process with a message when the system offers no in-memory file: a fuzz run
    // without its input file would report nothing useful.
    MemoryFile() : fd_(::memfd_create("orv-fuzz-input", MFD_CLOEXEC)) {
        if (fd_ < 0) {
            std::fprintf(stderr, "fuzz: memfd_create failed: %s\n", std::strerror(errno));
            std::exit(1);
        }
        const std::string narrow = "/proc/self/fd/" + std::to_string(fd_);
        path_.assign(narrow.begin(), narrow.end());
        if (::access(narrow.c_str(), R_OK) != 0) {
            std::fprintf(stderr, "fuzz: %s is not readable (is /proc mounted?)\n", narrow.c_str());
            std::exit(1);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the whole content. Readers open the path anew, so each gets its own position.
    bool assign(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(fd_, 0) != 0) return false;
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = ::pwrite(fd_, data + written, size - written, static_cast<off_t>(written));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            written += static_cast<std::size_t>(n);
        }
        return true;
    }

    const std::wstring& path() const { return path_; }

private:
    int fd_;
    std::wstring path_;
};

// The process's one input file, made on first use.
inline MemoryFile& inputFile() {
    static MemoryFile file;
    return file;
}

}  // namespace fuzzing
