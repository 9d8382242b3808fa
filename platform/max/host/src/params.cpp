#include <maxhost/params.h>

#include <cwchar>
#include <cwctype>
#include <sstream>

namespace maxhost {

const ParamDef* findParam(IParamBlock2* block, const std::wstring& internalName) {
    if (block == nullptr) return nullptr;
    ParamBlockDesc2* desc = block->GetDesc();
    for (int i = 0; i < desc->Count(); ++i) {
        if (desc->ParamAt(i).internalName == internalName) return &desc->ParamAt(i);
    }
    return nullptr;
}

namespace {

bool parseDouble(const std::wstring& text, double& value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    value = std::wcstod(text.c_str(), &end);
    return end && *end == L'\0';
}

bool parseInt(const std::wstring& text, int& value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    const long v = std::wcstol(text.c_str(), &end, 10);
    if (!end || *end != L'\0') return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

bool setParam(IParamBlock2* block, const std::wstring& internalName, const std::wstring& text, TimeValue t) {
    const ParamDef* def = findParam(block, internalName);
    if (def == nullptr) return false;
    switch (def->type) {
    case TYPE_FLOAT: {
        double v = 0.0;
        return parseDouble(text, v) && block->SetValue(def->id, t, static_cast<float>(v));
    }
    case TYPE_INT: {
        int v = 0;
        return parseInt(text, v) && block->SetValue(def->id, t, v);
    }
    case TYPE_BOOL: {
        int v = 0;
        if (text == L"true") v = 1;
        else if (text == L"false") v = 0;
        else if (!parseInt(text, v)) return false;
        return block->SetValue(def->id, t, v);
    }
    case TYPE_POINT3: {
        double c[3];
        std::wstringstream in(text);
        std::wstring part;
        for (int k = 0; k < 3; ++k) {
            if (!std::getline(in, part, L',') || !parseDouble(part, c[k])) return false;
        }
        if (std::getline(in, part, L',')) return false;
        return block->SetValue(def->id, t, Point3(float(c[0]), float(c[1]), float(c[2])));
    }
    case TYPE_FILENAME:
        return block->SetValue(def->id, t, text.c_str());
    }
    return false;
}

std::wstring formatParam(IParamBlock2* block, const ParamDef& def, TimeValue t) {
    std::wostringstream out;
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
    return out.str();
}

} // namespace maxhost
