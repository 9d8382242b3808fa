// File assets: a file-name parameter hands out an AssetUser, which the application resolves to a
// full path of an existing file (as given, or found in its search directories).
#pragma once

#include <maxsdk/types.h>

#include <string>
#include <vector>

namespace MaxSDK {
namespace AssetManagement {

constexpr int kBitmapAsset = 1;

class MAXSDK_EXPORT AssetUser {
public:
    AssetUser() = default;
    AssetUser(std::wstring fileName, int type) : fileName_(std::move(fileName)), type_(type) {}
    const MSTR GetFileName() const { return MSTR(fileName_); }
    int GetType() const { return type_; }
    bool IsEmpty() const { return fileName_.empty(); }
    // The full path of the existing file; false when the application cannot find it.
    bool GetFullFilePath(MSTR& path) const;

private:
    std::wstring fileName_;
    int type_ = -1;
};

class MAXSDK_EXPORT IAssetManager {
public:
    static IAssetManager* GetInstance();
    AssetUser GetAsset(const MCHAR* fileName, int type) { return AssetUser(fileName ? fileName : L"", type); }

    // Directories searched, by file name only, for a file that does not exist as given.
    void AddSearchPath(const std::wstring& directory) { searchPaths_.push_back(directory); }
    void ClearSearchPaths() { searchPaths_.clear(); }
    const std::vector<std::wstring>& SearchPaths() const { return searchPaths_; }
    // While set, every resolution fails (as for a path the application cannot reach).
    void SetResolutionFails(bool fails) { fails_ = fails; }
    bool ResolutionFails() const { return fails_; }
    int ResolutionCount() const { return resolutions_; }

private:
    friend class AssetUser;
    std::vector<std::wstring> searchPaths_;
    bool fails_ = false;
    mutable int resolutions_ = 0;
};

} // namespace AssetManagement
} // namespace MaxSDK
