// The module-wide cache of decoded materials. Callers share records by reference count and
// hand them back; failures come back as null or empty results with the reason kept as the
// last error text. Each module that links this library has its own pool.
#pragma once

#include "materialdata/DecodedMaterial.h"
#include "materialdata/MaterialKey.h"
#include "materialdata/MaterialTypes.h"

#include <mutex>
#include <string>
#include <vector>

class DecoderPool {
public:
    // The module's pool, created on first use (thread-safely), destroyed at module unload.
    static DecoderPool& instance();

    // A standalone pool; the module uses instance(), tests may make their own.
    DecoderPool() = default;
    ~DecoderPool();
    DecoderPool(const DecoderPool&) = delete;
    DecoderPool& operator=(const DecoderPool&) = delete;

    // The record of `key`, decoding it on a miss; the caller then holds one reference.
    // Null on failure, with lastError() set. keepCpuDecoder and typesNeedingSampler apply
    // only to the load that decodes; a shared entry keeps what its first load made.
    DecodedMaterial* load(const MaterialKey& key, bool keepCpuDecoder,
                          const std::vector<RepresentationType>& typesNeedingSampler);

    // Gives one reference back. The last one destroys the record unless keepCached, which
    // leaves it at count 0 for the next load. Null and unknown records are ignored.
    void release(DecodedMaterial* entry, bool keepCached);

    // Display names of the file's materials, one per material in file order (a placeholder
    // for a material without a name), so that a position is always the material index.
    // Takes no pool lock; failures give an empty or short list and set lastError().
    std::vector<std::wstring> getContainedMaterials(const std::wstring& fileName);

    // Description texts of one material's representations in file order (those without a
    // text are skipped) and, in bestIndex, the representation index of the best supported
    // one (-1 when none). Takes no pool lock and touches no entry. Only the node plug-in of
    // the 3D application lists representations; its module defines this member.
    std::vector<std::wstring> getContainedRepresentations(const std::wstring& fileName, int materialIndex,
                                                          int& bestIndex);

    // A copy of the last failure text of any thread; empty before the first failure.
    std::string lastError() const;

    // Number of records held, cached ones included.
    std::size_t entryCount() const;

private:
    void setLastError(const std::string& text);

    mutable std::mutex mutex_;  // entries and their counts; held while decoding
    std::vector<DecodedMaterial*> entries_;
    mutable std::mutex errorMutex_;  // apart from mutex_, so that reading never waits for a decode
    std::string lastError_;
};

// The name listed for a material that has none.
std::wstring unnamedMaterialName(int materialIndex);
