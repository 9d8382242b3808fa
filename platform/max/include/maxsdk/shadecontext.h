// The renderer's shading context as materials and maps see it: texture coordinates per map
// channel, their derivatives, a few state values, the G-buffer id and the output colour.
#pragma once

#include <maxsdk/geom.h>
#include <maxsdk/types.h>

#include <map>
#include <string>
#include <vector>

class ShadeOutput {
public:
    Color c;  // colour
    Color t;  // transparency
    void Reset() {
        c = Color();
        t = Color();
    }
};

class MAXSDK_EXPORT ShadeContext {
public:
    ShadeOutput out;
    int mtlNum = 0;
    int gbufId = 0;

    virtual ~ShadeContext() = default;
    // Renderers whose materials need their own context type tell it by this id.
    virtual Class_ID ClassID() { return Class_ID(0, 0); }
    virtual Point3 UVW(int channel) = 0;
    // dP/dU, dP/dV, dP/dW of a map channel.
    virtual void DPdUVW(Point3 dP[3], int channel) = 0;
    // The same, asked about one screen axis; FALSE when the context cannot answer that way.
    virtual BOOL DPdUVWAxis(Point3 dP[3], int axis, int channel) {
        (void)dP;
        (void)axis;
        (void)channel;
        return FALSE;
    }
    virtual int StateValue(int which) {
        (void)which;
        return 0;
    }
    virtual void SetStateValue(int which, int value) {
        (void)which;
        (void)value;
    }
    void SetGBufferID(int id) { gbufId = id; }
};

// A context with fixed answers that records the queries it receives, for hosts and tests.
class MAXSDK_EXPORT BasicShadeContext : public ShadeContext {
public:
    std::map<int, Point3> uvw;  // per channel; missing channels answer (0, 0, 0)
    std::map<int, std::vector<Point3>> derivatives;  // per channel, three vectors
    bool declinesAxisQuery = false;
    std::map<int, int> states;
    std::vector<std::string> calls;  // "uvw", "axis", "plain", "state:<which>=<value>"

    Point3 UVW(int channel) override;
    void DPdUVW(Point3 dP[3], int channel) override;
    BOOL DPdUVWAxis(Point3 dP[3], int axis, int channel) override;
    int StateValue(int which) override;
    void SetStateValue(int which, int value) override;
};
