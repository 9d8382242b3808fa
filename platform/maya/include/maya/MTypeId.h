/*
 * Wraps a node type's unsigned numeric id, zero by default; two ids compare equal only when the
 * numbers match.
 */
#pragma once

class MTypeId {
public:
    MTypeId() = default;
    explicit MTypeId(unsigned int id) : id_(id) {}
    unsigned int id() const { return id_; }
    bool operator==(const MTypeId& other) const { return id_ == other.id_; }
    bool operator!=(const MTypeId& other) const { return id_ != other.id_; }

private:
    unsigned int id_ = 0;
};
