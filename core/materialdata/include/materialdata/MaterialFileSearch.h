// Finding material files: the name as given, else by its file name in the directories of
// an environment variable (";"-separated).
#pragma once

#include <string>

// The path of an existing regular file, or empty. The name itself wins when it is one;
// otherwise its last component is looked for in each non-empty ";" piece of the variable,
// in order. Pieces are used as written (no trimming). A path whose status cannot be read
// (symlink loop, name too long, no permission) counts as not there; the search goes on.
std::wstring findMaterialFile(const std::wstring& name, const std::wstring& environmentVariable);

// What `name` names when it is there but is no regular file, for messages ("a FIFO", "a
// directory", ...); empty when nothing is there, it is a regular file, or its status cannot be read.
std::string nonRegularFileKind(const std::wstring& name);

// The variable's value from the process environment, or empty when it is not set.
std::wstring getEnvironmentVariable(const std::wstring& name);
