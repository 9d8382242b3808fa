#include "ByteSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {
namespace detail {
namespace {

// pread keeps concurrent reads independent of a shared file position.
class DescriptorSource final : public ByteSource {
public:
    DescriptorSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~DescriptorSource() override { ::close(fd_); }
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::uint64_t count, void* dest) const override {
        if (offset > size_ || count > size_ - offset) return false;
        auto* out = static_cast<std::uint8_t*>(dest);
        while (count > 0) {
            const ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            out += got;
            offset += std::uint64_t(got);
            count -= std::uint64_t(got);
        }
        return true;
    }

private:
    int fd_;
    std::uint64_t size_;
};

}  // namespace

std::shared_ptr<const ByteSource> openByteSource(const std::string& utf8Path, bool readAhead, std::string& error) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer (forever, if none comes); the kind
    // of file is known only once it is open.
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open file: " + std::string(std::strerror(errno));
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (readAhead) ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);  // a hint; failure is harmless
    return std::make_shared<DescriptorSource>(fd, std::uint64_t(st.st_size));
}

}  // namespace detail
}  // namespace orv
