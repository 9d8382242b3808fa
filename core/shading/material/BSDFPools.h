// One pool record of BSDFs per render thread: each thread takes and gives back through its
// own record only, so neither needs a lock. The array is made at render begin and freed at
// render end, on the host's thread.
#pragma once

#include <cstdint>

#include <vray/pool.h>

namespace VUtils {
class ErrorBSDF;
class OrvBSDFVolumetric;
class OrvSvbrdfBSDF;
}  // namespace VUtils

template <class T>
struct BSDFPoolArray {
    VUtils::PoolRecord<T>* records = nullptr;
    std::int32_t length = 0;

    // The record of render thread i; null without pools or for an index outside them.
    VUtils::PoolRecord<T>* record(int i) const {
        if (records == nullptr || i < 0 || i >= length) return nullptr;
        return &records[i];
    }
};
