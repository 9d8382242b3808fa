// Arguments of a command, as the script parser hands them over: words read by position
// and converted on request.
#pragma once

#include <maya/MStatus.h>
#include <maya/MString.h>

#include <vector>

class MArgList {
public:
    MArgList() = default;
    unsigned int length(MStatus* status = nullptr) const;
    // kInvalidParameter when the index is out of range or the word is not of the type.
    MStatus get(unsigned int index, MString& value) const;
    MStatus get(unsigned int index, int& value) const;
    MStatus get(unsigned int index, double& value) const;
    MString asString(unsigned int index, MStatus* status = nullptr) const;
    int asInt(unsigned int index, MStatus* status = nullptr) const;

    MArgList& addArg(const MString& word);

private:
    std::vector<MString> words_;
};
