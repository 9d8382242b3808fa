/*
 * Callback ids are 64-bit; removeCallback undoes a registration by its id.
 */
#pragma once

#include <maya/MStatus.h>

#include <cstdint>

typedef std::uint64_t MCallbackId;

class MMessage {
public:
    static MStatus removeCallback(MCallbackId id);
};
