/*
 * Loads a plug-in module, binds its four required exports, and reads the renderer version the
 * module declares in an ELF note. rendererVersion walks the process's loaded objects with
 * dl_iterate_phdr. It takes the one whose first loadable segment maps at the module handle's
 * address and scans that object's note segments for the renderer version note. If the note is
 * absent or its copies disagree, the result is 0. The class accessors give 0 or null when an
 * export pointer is unset. find and findByName search the non-null class descriptors in index
 * order.
 */
#include <maxhost/pluginmodule.h>

#include <vray/versionnote.h>

#include <cstdint>
#include <cstring>
#include <link.h>

namespace maxhost {

namespace {

// base is the module address to match. version keeps the last note value read, and contradictory
// records that two notes disagreed.
struct NoteSearch {
    const void* base;
    int version = 0;
    bool found = false;
    bool contradictory = false;
};

void readNotes(const unsigned char* p, const unsigned char* end, NoteSearch& search) {
    // The note's name size counts the terminating zero.
    const std::size_t nameSize = std::strlen(VUtils::kRendererVersionNoteName) + 1;
    while (end - p >= std::ptrdiff_t(sizeof(ElfW(Nhdr)))) {
        ElfW(Nhdr) header;
        std::memcpy(&header, p, sizeof header);
        // Name and description are padded to four bytes: a 5-byte name occupies 8.
        const std::size_t name = (std::size_t(header.n_namesz) + 3) & ~std::size_t(3);
        const std::size_t desc = (std::size_t(header.n_descsz) + 3) & ~std::size_t(3);
        const std::size_t left = std::size_t(end - p) - sizeof header;
        // The scan stops at a note whose padded name and description would run past the segment's
        // end.
        if (name > left || desc > left - name) return;
        const unsigned char* text = p + sizeof header;
        if (header.n_type == VUtils::kRendererVersionNoteType && header.n_namesz == nameSize
            && std::memcmp(text, VUtils::kRendererVersionNoteName, nameSize) == 0 && header.n_descsz == 4) {
            std::int32_t version = 0;
            std::memcpy(&version, text + name, sizeof version);
            // A second match with another value marks the search contradictory. The last value
            // read is kept.
            if (search.found && search.version != version) search.contradictory = true;
            search.version = version;
            search.found = true;
        }
        p = text + name + desc;
    }
}

// The note segments of the loaded object that starts at the module's base.
int visitObject(dl_phdr_info* info, std::size_t, void* data) {
    auto& search = *static_cast<NoteSearch*>(data);
    const ElfW(Phdr)* first = nullptr;
    // Only the first PT_LOAD segment is used to place the object.
    for (int i = 0; i < info->dlpi_phnum && first == nullptr; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD) first = &info->dlpi_phdr[i];
    if (first == nullptr) return 0;
    // Load bias plus the segment's address, minus its file offset, gives the address where the
    // file's start is mapped.
    const auto start = reinterpret_cast<const void*>(info->dlpi_addr + first->p_vaddr - first->p_offset);
    if (start != search.base) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        const auto* begin = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
        readNotes(begin, begin + segment.p_memsz, search);
    }
    // Returning 1 ends dl_iterate_phdr after the matching object. Other objects return 0, so the
    // walk continues.
    return 1;
}

} // namespace

std::unique_ptr<PluginModule> PluginModule::load(const std::wstring& path, std::string& error) {
    HMODULE handle = LoadLibraryW(path.c_str());
    if (handle == nullptr) {
        error = "cannot load module: " + win::lastLoaderError();
        return nullptr;
    }
    // From here the module owns the handle, so every return frees it through the destructor unless
    // the module is handed out.
    std::unique_ptr<PluginModule> module(new PluginModule);
    module->handle_ = handle;
    module->description_ = reinterpret_cast<LibDescriptionFunction>(GetProcAddress(handle, "LibDescription"));
    module->count_ = reinterpret_cast<LibNumberClassesFunction>(GetProcAddress(handle, "LibNumberClasses"));
    module->classDesc_ = reinterpret_cast<LibClassDescFunction>(GetProcAddress(handle, "LibClassDesc"));
    module->version_ = reinterpret_cast<LibVersionFunction>(GetProcAddress(handle, "LibVersion"));
    if (!module->description_ || !module->count_ || !module->classDesc_ || !module->version_) {
        error = "not a plug-in module: an export of LibDescription, LibNumberClasses, LibClassDesc or LibVersion is missing";
        return nullptr;  // the destructor unloads it
    }
    return module;
}

PluginModule::~PluginModule() {
    if (handle_) FreeLibrary(handle_);
}

std::wstring PluginModule::description() const {
    const MCHAR* text = description_ ? description_() : nullptr;
    return text ? text : L"";
}

int PluginModule::classCount() const { return count_ ? count_() : 0; }

ClassDesc* PluginModule::classDesc(int index) const { return classDesc_ ? classDesc_(index) : nullptr; }

ULONG PluginModule::version() const { return version_ ? version_() : 0; }

int PluginModule::rendererVersion() const {
    NoteSearch search;
    search.base = handle_;
    dl_iterate_phdr(visitObject, &search);
    return search.found && !search.contradictory ? search.version : 0;
}

DllEntryPoint PluginModule::entryPoint() const {
    // Looked up on each call. A module without DllMain gives null.
    return reinterpret_cast<DllEntryPoint>(GetProcAddress(handle_, "DllMain"));
}

std::vector<ClassDesc*> PluginModule::classes() const {
    std::vector<ClassDesc*> all;
    // classCount is called on every pass, and null descriptors are left out.
    for (int i = 0; i < classCount(); ++i) {
        if (ClassDesc* d = classDesc(i)) all.push_back(d);
    }
    return all;
}

ClassDesc* PluginModule::find(const Class_ID& id, SClass_ID superClass) const {
    for (ClassDesc* d : classes()) {
        if (d->InstanceClassID() == id && d->SuperClassCode() == superClass) return d;
    }
    return nullptr;
}

ClassDesc* PluginModule::findByName(const std::wstring& internalName) const {
    for (ClassDesc* d : classes()) {
        const MCHAR* name = d->InternalClassName();
        if (name && internalName == name) return d;
    }
    return nullptr;
}

} // namespace maxhost
