/*
 * Messages to the user at three levels: info, warning and error.
 */
#pragma once

#include <maya/MString.h>

class MGlobal {
public:
    static void displayInfo(const MString& text);
    static void displayWarning(const MString& text);
    static void displayError(const MString& text);
};
