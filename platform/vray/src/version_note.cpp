// The note of vray/versionnote.h, for the ORV_VRAY_VERSION this object is built with. Written in
// assembly so that the section is a note (the linker gives notes a segment of their own, which
// stays mapped and can be read from the loaded module).
#include <vray/version.h>
#include <vray/versionnote.h>

#define ORV_NOTE_TEXT(x) #x
#define ORV_NOTE_NUMBER(x) ORV_NOTE_TEXT(x)

static_assert(VUtils::kRendererVersionNoteType == 1, "the type written below");

__asm__(".pushsection .note.orv.renderer-version,\"a\",@note\n"
        ".balign 4\n"
        ".long 4\n"  // name size, with the terminating zero
        ".long 4\n"  // description size
        ".long 1\n"  // type
        ".asciz \"Orv\"\n"
        ".balign 4\n"
        ".long " ORV_NOTE_NUMBER(ORV_VRAY_VERSION) "\n"
        ".popsection\n");
