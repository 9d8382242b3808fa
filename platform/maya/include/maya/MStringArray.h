/*
 * A growable list of MString kept in append order; indexing does no bounds check, so an index at
 * or past length() must not be used.
 */
#pragma once

#include <maya/MString.h>

#include <vector>

class MStringArray {
public:
    MStringArray() = default;
    unsigned int length() const { return static_cast<unsigned int>(items_.size()); }
    void append(const MString& item) { items_.push_back(item); }
    void clear() { items_.clear(); }
    const MString& operator[](unsigned int i) const { return items_[i]; }
    MString& operator[](unsigned int i) { return items_[i]; }

private:
    std::vector<MString> items_;
};
