#include "ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {
namespace detail {
namespace {

// Storage for a whole file: anonymous pages, asked to be huge pages, because
// faulting in a large file 4 KB at a time costs more than reading it.
class FileBuffer {
public:
    explicit FileBuffer(std::uint64_t size) : size_(std::max<std::uint64_t>(size, 1)) {
        void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        if (size_ >= kHugePage) ::madvise(p, size_, MADV_HUGEPAGE);  // a hint; failure is harmless
        bytes_ = static_cast<std::uint8_t*>(p);
    }
    ~FileBuffer() {
        if (bytes_) ::munmap(bytes_, size_);
    }
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;
    std::uint8_t* get() const { return bytes_; }

private:
    static constexpr std::uint64_t kHugePage = 2u << 20;
    std::uint8_t* bytes_ = nullptr;
    std::uint64_t size_;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(std::unique_ptr<FileBuffer> bytes, std::uint64_t size) : bytes_(std::move(bytes)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::uint64_t count, void* dest) const override {
        if (offset > size_ || count > size_ - offset) return false;
        if (count) std::memcpy(dest, bytes_->get() + offset, count);
        return true;
    }
    const std::uint8_t* data() const override { return bytes_->get(); }

private:
    std::unique_ptr<FileBuffer> bytes_;
    std::uint64_t size_;
};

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

std::shared_ptr<const ByteSource> openByteSource(const std::string& utf8Path, bool eager, std::string& error) {
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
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
    auto source = std::make_shared<DescriptorSource>(fd, std::uint64_t(st.st_size));
    if (!eager) return source;
    auto bytes = std::make_unique<FileBuffer>(source->size());
    if (!bytes->get()) {
        error = "not enough memory to read the file";
        return nullptr;
    }
    if (!source->read(0, source->size(), bytes->get())) {
        error = "cannot read file";
        return nullptr;
    }
    return std::make_shared<MemorySource>(std::move(bytes), source->size());
}

}  // namespace detail
}  // namespace orv
