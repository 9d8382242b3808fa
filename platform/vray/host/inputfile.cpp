/*
 * Opens a path for reading only when it turns out to be a regular file, and names the kind of
 * anything else so the caller can say why it was refused. openRegularFile returns the descriptor,
 * or -1 with a readable reason.
 */
#include <vrayhost/inputfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrayhost {

std::string fileKindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

int openRegularFile(const std::string& path, std::string& reason) {
    // Without O_NONBLOCK the open of a FIFO would wait for a writer before the kind is known.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "it is " + fileKindName(st.st_mode) + ", not a regular file";
        ::close(fd);
        return -1;
    }
    // The descriptor goes back in blocking mode so later reads wait for data as usual; if F_GETFL
    // fails, it stays non-blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace vrayhost
