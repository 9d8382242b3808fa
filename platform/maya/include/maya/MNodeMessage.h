#pragma once

#include <maya/MMessage.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>

class MNodeMessage : public MMessage {
public:
    enum AttributeMessage {
        kConnectionMade = 0x01,
        kConnectionBroken = 0x02,
        kAttributeEval = 0x04,
        kAttributeSet = 0x08,
        kIncomingDirection = 0x800,
    };
    typedef void (*MNodeAttrFunction)(AttributeMessage message, MPlug& plug, MPlug& otherPlug, void* clientData);

    // The returned id is nonzero; 0 and a failing status when the node is null.
    static MCallbackId addAttributeChangedCallback(MObject& node, MNodeAttrFunction function,
                                                   void* clientData = nullptr, MStatus* status = nullptr);
};
