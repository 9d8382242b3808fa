/*
 * A three-float vector; every component starts at zero.
 */
#pragma once

class MFloatVector {
public:
    MFloatVector() = default;
    MFloatVector(float xv, float yv, float zv = 0.0f) : x(xv), y(yv), z(zv) {}
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
