/*
 * Sets and reads the parameters of a parameter block as text, finding each one by internal name.
 * setParam parses the text according to the parameter's type and hands the value to the block at
 * time t. On any failure it returns false and, when reason is given, says why; a refused ranged
 * parameter gets its range in the message. formatParam writes values in forms that setParam
 * accepts: booleans as true or false, and points as X,Y,Z.
 */
#include <maxhost/params.h>

#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <sstream>
#include <utility>

namespace maxhost {

const ParamDef* findParam(IParamBlock2* block, const std::wstring& internalName) {
    if (block == nullptr) return nullptr;
    ParamBlockDesc2* desc = block->GetDesc();
    for (int i = 0; i < desc->Count(); ++i) {
        // The first parameter with the name wins, and a null block gives null.
        if (desc->ParamAt(i).internalName == internalName) return &desc->ParamAt(i);
    }
    return nullptr;
}

namespace {

bool parseDouble(const std::wstring& text, double& value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    value = std::wcstod(text.c_str(), &end);
    // The whole text must be consumed: "1.5x" fails, while leading whitespace is skipped by
    // wcstod.
    return end && *end == L'\0';
}

bool fail(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
    return false;
}

// The block refuses values outside a parameter's range and of another type.
bool store(const ParamDef& def, bool stored, std::string* reason) {
    if (stored) return true;
    if (!def.hasRange) return fail(reason, "refused by the parameter block");
    std::ostringstream range;
    range << "outside the parameter's range [" << def.rangeLow << ", " << def.rangeHigh << "]";
    return fail(reason, range.str());
}

} // namespace

bool parseInt(const std::wstring& text, int& value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    // errno is reset so that an ERANGE can only come from this call.
    errno = 0;
    const long v = std::wcstol(text.c_str(), &end, 10);
    // long may be wider than int, so a value such as 3000000000 that fits long is still refused
    // here.
    if (!end || *end != L'\0' || errno == ERANGE || v < std::numeric_limits<int>::min()
        || v > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(v);
    return true;
}

bool setParam(IParamBlock2* block, const std::wstring& internalName, const std::wstring& text, TimeValue t,
              std::string* reason) {
    const ParamDef* def = findParam(block, internalName);
    if (def == nullptr) return fail(reason, "no such parameter");
    switch (def->type) {
    case TYPE_FLOAT: {
        double v = 0.0;
        if (!parseDouble(text, v)) return fail(reason, "not a number");
        // Parsed as a double, then narrowed to float for the block.
        return store(*def, block->SetValue(def->id, t, static_cast<float>(v)), reason);
    }
    case TYPE_INT: {
        int v = 0;
        if (!parseInt(text, v)) return fail(reason, "not a whole number in [-2147483648, 2147483647]");
        return store(*def, block->SetValue(def->id, t, v), reason);
    }
    case TYPE_BOOL: {
        int v = 0;
        // "true" and "false" must match exactly, case included. Any other whole number is passed
        // through unchanged, so "2" stores 2.
        if (text == L"true") v = 1;
        else if (text == L"false") v = 0;
        else if (!parseInt(text, v)) return fail(reason, "not true, false or a whole number");
        return store(*def, block->SetValue(def->id, t, v), reason);
    }
    case TYPE_POINT3: {
        double c[3];
        std::wstringstream in(text);
        std::wstring part;
        for (int k = 0; k < 3; ++k) {
            // "1,2,3" gives three parts. "1,2" fails on the third part, and "1,2,x" fails to
            // parse.
            if (!std::getline(in, part, L',') || !parseDouble(part, c[k])) return fail(reason, "not three numbers X,Y,Z");
        }
        // A fourth part, as in "1,2,3,4", is refused.
        if (std::getline(in, part, L',')) return fail(reason, "not three numbers X,Y,Z");
        return store(*def, block->SetValue(def->id, t, Point3(float(c[0]), float(c[1]), float(c[2]))), reason);
    }
    case TYPE_FILENAME:
        return store(*def, block->SetValue(def->id, t, text.c_str()), reason);
    }
    // Types not handled above fall through to this refusal.
    return fail(reason, "of a type that takes no text");
}

std::wstring formatParam(IParamBlock2* block, const ParamDef& def, TimeValue t) {
    std::wostringstream out;
    // Nine significant digits, so a float written here reads back to the same float.
    out.precision(9);
    switch (def.type) {
    case TYPE_FLOAT:
        out << block->GetFloat(def.id, t);
        break;
    case TYPE_INT:
        out << block->GetInt(def.id, t);
        break;
    case TYPE_BOOL:
        out << (block->GetInt(def.id, t) ? L"true" : L"false");
        break;
    case TYPE_POINT3: {
        const Point3 p = block->GetPoint3(def.id, t);
        out << p.x << L',' << p.y << L',' << p.z;
        break;
    }
    case TYPE_FILENAME: {
        const MCHAR* s = block->GetStr(def.id, t);
        out << (s ? s : L"");
        break;
    }
    }
    // A type not listed above gives an empty string.
    return out.str();
}

} // namespace maxhost
