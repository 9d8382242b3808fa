// Parameters by internal name, as scripts and the command line address them.
#pragma once

#include <maxsdk/paramblock2.h>

#include <string>

namespace maxhost {

// The definition of the parameter with that internal name, or null.
const ParamDef* findParam(IParamBlock2* block, const std::wstring& internalName);
// Parses `text` by the parameter's type ("1.5", "3", "true", "1,2,3", a file name) and sets it.
// False when there is no such parameter, the text is not a value of its type (an integer outside
// int's range included) or the block refuses the value; `reason`, when given, then tells which.
bool setParam(IParamBlock2* block, const std::wstring& internalName, const std::wstring& text, TimeValue t,
              std::string* reason = nullptr);
// A whole decimal number that fits an int, and nothing else.
bool parseInt(const std::wstring& text, int& value);
// The value at t as text in the same form.
std::wstring formatParam(IParamBlock2* block, const ParamDef& def, TimeValue t);

} // namespace maxhost
