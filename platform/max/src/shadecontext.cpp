/*
 * Records each query in calls and answers from per-channel maps, giving zero vectors, FALSE or 0
 * when nothing is stored.
 */
#include <maxsdk/shadecontext.h>

Point3 BasicShadeContext::UVW(int channel) {
    calls.push_back("uvw");
    auto it = uvw.find(channel);
    return it == uvw.end() ? Point3() : it->second;
}

void BasicShadeContext::DPdUVW(Point3 dP[3], int channel) {
    calls.push_back("plain");
    auto it = derivatives.find(channel);
    // Derivatives count only when exactly three vectors are stored; otherwise all three outputs
    // are zeroed.
    for (int i = 0; i < 3; ++i) dP[i] = (it != derivatives.end() && it->second.size() == 3) ? it->second[i] : Point3();
}

BOOL BasicShadeContext::DPdUVWAxis(Point3 dP[3], int axis, int channel) {
    calls.push_back("axis");
    (void)axis;
    // With declinesAxisQuery set, returns FALSE after logging, before looking at any data.
    if (declinesAxisQuery) return FALSE;
    auto it = derivatives.find(channel);
    if (it == derivatives.end() || it->second.size() != 3) return FALSE;
    for (int i = 0; i < 3; ++i) dP[i] = it->second[i];
    return TRUE;
}

// An unset state reads as 0, and reads are not logged.
int BasicShadeContext::StateValue(int which) {
    auto it = states.find(which);
    return it == states.end() ? 0 : it->second;
}

void BasicShadeContext::SetStateValue(int which, int value) {
    calls.push_back("state:" + std::to_string(which) + "=" + std::to_string(value));
    states[which] = value;
}
