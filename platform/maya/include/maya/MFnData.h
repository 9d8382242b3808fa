/*
 * Names the kinds of data a typed attribute holds.
 */
#pragma once

class MFnData {
public:
    enum Type { kInvalid = 0, kNumeric = 1, kString = 4 };
};
