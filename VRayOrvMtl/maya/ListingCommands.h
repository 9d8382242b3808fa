// "getOrvMaterials FILE" and "getOrvRepresentations FILE MATERIAL": what a material file
// holds, for scripts, without decoding anything.
#pragma once

#include <maya/MArgList.h>
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>

class OrvGetMaterialsCommand : public MPxCommand {
public:
    static void* createCommand();
    MStatus execute(const MArgList& args) override;
    bool isUndoable() const override;
};

class OrvGetRepresentationsCommand : public MPxCommand {
public:
    static void* createCommand();
    // The description texts, then the index of the best supported representation ("-1": none).
    MStatus execute(const MArgList& args) override;
    bool isUndoable() const override;
};
