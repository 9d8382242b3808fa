// Putting the files of one render in place together. Every output is checked before the render;
// after it, each file is written under a temporary name in its own directory, and the
// temporaries are renamed into place only when all of them are written. A regular file at an
// output path is thus either the old file or the new one of a complete set, and a set that is
// given up (an error, an exception) removes every temporary it made.
#pragma once

#include <string>
#include <vector>

namespace vrayhost {

// A name in the directory of `path`, unique to this process and call, for a file that is
// renamed over `path` once complete (concurrent writers never share one).
std::string temporaryPathFor(const std::string& path);

class OutputFiles {
public:
    OutputFiles() = default;
    // Removes the temporaries of a set that was not committed.
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Whether a file can be written at `path`, without changing anything there: a regular file
    // or nothing (a temporary can be made in its directory), a FIFO or a character device (written
    // in place; a device is opened and closed again, a FIFO is not opened, since its reader
    // would see the end of its data), or the file a symbolic link names. A directory, a block
    // device or a socket is refused. False with the path and the system's reason in `error`.
    static bool check(const std::string& path, std::string* error);

    // The finished bytes of the file at `path`. A regular file or nothing there: they go to a
    // temporary beside it at once, and the file there stays as it is until commit. A FIFO or a
    // character device there, or a symbolic link, is written in place at commit, never replaced
    // (a rename would put a regular file in place of the node or the link). False with a reason
    // in `error` (the temporary is removed).
    bool add(const std::string& path, std::vector<unsigned char> bytes, std::string* error);

    // Writes the in-place files, then renames every temporary into place in the order added.
    // False with a reason on the first failure; the temporaries not yet renamed are removed.
    bool commit(std::string* error);

private:
    struct Pending {
        std::string path;
        std::string temporary;              // empty: written in place at commit
        int openFlags = 0;                  // of the in-place write
        std::vector<unsigned char> bytes;   // of the in-place write
    };
    void removeTemporaries();

    std::vector<Pending> pending_;
};

// One file as a set of its own: `bytes` put at `path` as OutputFiles does.
bool writeFileBytes(const std::vector<unsigned char>& bytes, const std::string& path, std::string* error = nullptr);

} // namespace vrayhost
