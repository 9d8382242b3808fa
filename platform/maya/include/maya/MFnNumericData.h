/*
 * Numeric element types; the values are explicit and not in declaration order.
 */
#pragma once

class MFnNumericData {
public:
    enum Type { kInvalid = 0, kBoolean = 1, kInt = 7, k2Float = 10, k3Float = 11, kFloat = 9, kDouble = 12 };
};
