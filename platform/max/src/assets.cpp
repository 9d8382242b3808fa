/*
 * Resolves an asset's file name to an absolute path through the single process-wide asset manager.
 * A name that already names a regular file is used as given. Otherwise only its file-name part is
 * tried in each search directory in order, and the first regular file found wins.
 */
#include "win_internal.h"

#include <maxsdk/assets.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace MaxSDK {
namespace AssetManagement {

namespace {

bool isRegularFile(const std::wstring& path) {
    struct stat info {};
    return stat(win::detail::toUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::wstring absolute(const std::wstring& path) {
    if (!path.empty() && path[0] == L'/') return path;
    char cwd[PATH_MAX];
    // If the working directory cannot be read, the relative path comes back unchanged.
    if (getcwd(cwd, sizeof(cwd)) == nullptr) return path;
    std::wstring base;
    for (const char* c = cwd; *c; ++c) base += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return base + L"/" + path;
}

} // namespace

IAssetManager* IAssetManager::GetInstance() {
    static IAssetManager manager;
    return &manager;
}

bool AssetUser::GetFullFilePath(MSTR& path) const {
    IAssetManager* manager = IAssetManager::GetInstance();
    // Counted before any check, so empty names and forced failures also count as resolutions.
    ++manager->resolutions_;
    if (fileName_.empty() || manager->fails_) return false;
    if (isRegularFile(fileName_)) {
        path = MSTR(absolute(fileName_));
        return true;
    }
    const std::wstring name = win::detail::fileNamePart(fileName_);
    for (const std::wstring& directory : manager->searchPaths_) {
        const std::wstring candidate = directory + L"/" + name;
        if (isRegularFile(candidate)) {
            path = MSTR(absolute(candidate));
            return true;
        }
    }
    return false;
}

} // namespace AssetManagement
} // namespace MaxSDK
