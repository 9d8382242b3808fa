// Base of plug-in commands. Virtual operations in the application's slot order.
#pragma once

#include <maya/MArgList.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

class MPxCommand {
public:
    MPxCommand() = default;
    virtual ~MPxCommand();
    virtual MStatus execute(const MArgList& args) = 0;
    virtual MStatus undoIt();
    virtual MStatus redoIt();
    virtual bool isUndoable() const;
    virtual bool hasSyntax() const;

    // The result the script sees; replaces any earlier result of the running command.
    static void setResult(const MStringArray& result);
    static void setResult(const MString& result);
    static void setResult(int result);
    // Shows an error in the script editor; showLineNumber is accepted and ignored.
    static void displayError(const MString& text, bool showLineNumber = false);
};
