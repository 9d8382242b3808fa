#include <vrayhost/outputfiles.h>

#include <vrayhost/inputfile.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrayhost {

std::string temporaryPathFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

namespace {

// How a file is put at a path.
enum class Placement {
    Replace,       // a regular file or nothing: a temporary beside it is renamed over it
    InPlace,       // a FIFO or a character device: takes the bytes as they are
    ThroughLink,   // the regular file a symbolic link names: truncated and written
    LinkTarget,    // a symbolic link to nothing yet: its file is created
};

struct Target {
    Placement placement = Placement::Replace;
    mode_t mode = 0;   // of what is there (links followed); 0 when nothing is
};

// False with the reason when what is at `path` takes no image (a directory, a block device).
// A path whose status cannot be read counts as nothing there: making the temporary then fails
// with the system's reason.
bool targetOf(const std::string& path, Target& target, std::string& reason) {
    struct stat entry {}, st {};
    const bool link = ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
    if (::stat(path.c_str(), &st) != 0) {
        target = {link ? Placement::LinkTarget : Placement::Replace, 0};
        return true;
    }
    target.mode = st.st_mode;
    if (S_ISREG(st.st_mode)) {
        target.placement = link ? Placement::ThroughLink : Placement::Replace;
        return true;
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        target.placement = Placement::InPlace;
        return true;
    }
    reason = "it is " + fileKindName(st.st_mode) + ", which an image does not replace";
    return false;
}

// False with `why` in `error`.
bool failWith(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// What is at `path`; false with the error naming the path when it takes no image.
bool placeableTarget(const std::string& path, Target& target, std::string* error) {
    std::string reason;
    return targetOf(path, target, reason) || failWith(error, "cannot write '" + path + "': " + reason);
}

int openFlagsOf(Placement placement) {
    return placement == Placement::ThroughLink ? O_TRUNC : placement == Placement::LinkTarget ? O_CREAT | O_TRUNC : 0;
}

// Why an in-place open failed. No reader on a FIFO and no driver behind a device both answer
// ENXIO.
std::string openFailure(const std::string& path, int error) {
    if (error == ENXIO) {
        struct stat st {};
        const bool fifo = ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
        return "cannot write '" + path + "': " +
               (fifo ? std::string("a FIFO that nobody reads") : "a device without a driver (" +
                                                                     std::string(std::strerror(error)) + ")");
    }
    return "cannot open '" + path + "' for writing: " + std::strerror(error);
}

// Opens for writing without waiting for a FIFO's reader; -1 with errno set on failure.
int openInPlace(const std::string& path, int extraFlags) {
    return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | extraFlags, 0666);
}

// False with errno set; a write that makes no progress counts as an I/O error.
bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Writes into what is at `path` (a FIFO, a device, the file of a link) as it is. Opening does not
// wait for a FIFO's reader: without one the write fails at once.
bool writeInPlace(const std::vector<unsigned char>& bytes, const std::string& path, int extraFlags,
                  std::string* error) {
    auto fail = [&](const std::string& why) { return failWith(error, why); };
    const int fd = openInPlace(path, extraFlags);
    if (fd < 0) return fail(openFailure(path, errno));
    struct stat st {};
    const bool expected = ::fstat(fd, &st) == 0
                          && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || (S_ISREG(st.st_mode) && extraFlags != 0));
    if (!expected) {
        ::close(fd);
        return fail("cannot write '" + path + "': it changed while it was opened");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const bool written = writeAll(fd, bytes.data(), bytes.size());
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) return fail("cannot write '" + path + "': " + std::strerror(written ? errno : writeError));
    return true;
}

// Whether a new file can be made beside `path`: a temporary of the name the write will use is
// made and removed again.
bool canCreateBeside(const std::string& path, std::string& reason) {
    const std::string probe = temporaryPathFor(path);
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// The file a symbolic link names (one level), relative to the link's directory.
std::string linkTarget(const std::string& link) {
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), &target[0], target.size());
    if (n <= 0 || size_t(n) >= target.size()) return std::string();
    target.resize(size_t(n));
    const size_t slash = link.rfind('/');
    if (target[0] == '/' || slash == std::string::npos) return target;
    return link.substr(0, slash + 1) + target;
}

} // namespace

bool OutputFiles::check(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) { return failWith(error, why); };
    Target target;
    if (!placeableTarget(path, target, error)) return false;
    std::string reason;
    switch (target.placement) {
    case Placement::Replace:
        if (!canCreateBeside(path, reason)) return fail("cannot open '" + path + "' for writing: " + reason);
        return true;
    case Placement::LinkTarget: {
        const std::string file = linkTarget(path);
        if (!file.empty() && !canCreateBeside(file, reason))
            return fail("cannot open '" + path + "' for writing: " + reason + " (the link names '" + file + "')");
        return true;
    }
    case Placement::InPlace:
        // A FIFO's reader would take an open and close for the end of its data.
        if (S_ISFIFO(target.mode)) {
            if (::access(path.c_str(), W_OK) != 0) return fail(openFailure(path, errno));
            return true;
        }
        [[fallthrough]];
    case Placement::ThroughLink: {
        const int fd = openInPlace(path, 0);
        if (fd < 0) return fail(openFailure(path, errno));
        ::close(fd);
        return true;
    }
    }
    return true;
}

bool OutputFiles::add(const std::string& path, std::vector<unsigned char> bytes, std::string* error) {
    auto fail = [&](const std::string& why) { return failWith(error, why); };
    Target target;
    if (!placeableTarget(path, target, error)) return false;
    if (target.placement != Placement::Replace) {
        pending_.push_back({path, std::string(), openFlagsOf(target.placement), std::move(bytes)});
        return true;
    }
    // Recorded before it exists, so that nothing can leave it behind unrecorded.
    pending_.push_back({path, temporaryPathFor(path), 0, {}});
    const std::string& temporary = pending_.back().temporary;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int why = errno;
        pending_.pop_back();
        return fail("cannot open '" + path + "' for writing: " + std::strerror(why));
    }
    const bool written = writeAll(fd, bytes.data(), bytes.size());
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int why = written ? errno : writeError;
        ::unlink(temporary.c_str());
        pending_.pop_back();
        return fail("cannot write '" + path + "': " + std::strerror(why));
    }
    return true;
}

bool OutputFiles::commit(std::string* error) {
    bool ok = true;
    for (const Pending& p : pending_)
        if (ok && p.temporary.empty()) ok = writeInPlace(p.bytes, p.path, p.openFlags, error);
    for (Pending& p : pending_) {
        if (!ok || p.temporary.empty()) continue;
        if (std::rename(p.temporary.c_str(), p.path.c_str()) != 0) {
            if (error) *error = "cannot rename the finished file to '" + p.path + "': " + std::strerror(errno);
            ok = false;
            continue;
        }
        p.temporary.clear();
    }
    removeTemporaries();
    return ok;
}

void OutputFiles::removeTemporaries() {
    for (const Pending& p : pending_)
        if (!p.temporary.empty()) ::unlink(p.temporary.c_str());
    pending_.clear();
}

OutputFiles::~OutputFiles() { removeTemporaries(); }

bool writeFileBytes(const std::vector<unsigned char>& bytes, const std::string& path, std::string* error) {
    OutputFiles file;
    return file.add(path, bytes, error) && file.commit(error);
}

} // namespace vrayhost
