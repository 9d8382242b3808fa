/*
 * Two non-undoable script commands that read their arguments, ask the shared DecoderPool what a
 * file holds, and return the answer as a string array. An exception from the pool becomes an error
 * message and a kInvalidParameter status.
 */
#include "ListingCommands.h"

#include <materialdata/DecoderPool.h>

#include <maya/MString.h>
#include <maya/MStringArray.h>

#include <exception>
#include <string>

void* OrvGetMaterialsCommand::createCommand() { return new OrvGetMaterialsCommand; }

bool OrvGetMaterialsCommand::isUndoable() const { return false; }

MStatus OrvGetMaterialsCommand::execute(const MArgList& args) {
    // Exactly one argument is accepted; any other count fails without a message.
    if (args.length() != 1) return MStatus::kInvalidParameter;
    MString fileName;
    const MStatus read = args.get(0, fileName);
    if (!read) return read;
    try {
        MStringArray result;
        for (const std::wstring& name : DecoderPool::instance().getContainedMaterials(fileName.asWChar())) {
            result.append(MString(name.c_str()));
        }
        setResult(result);
        return MStatus::kSuccess;
    } catch (const std::exception& e) {
        displayError(e.what(), false);
        return MStatus::kInvalidParameter;
    }
}

void* OrvGetRepresentationsCommand::createCommand() { return new OrvGetRepresentationsCommand; }

bool OrvGetRepresentationsCommand::isUndoable() const { return false; }

MStatus OrvGetRepresentationsCommand::execute(const MArgList& args) {
    if (args.length() != 2) return MStatus::kInvalidParameter;
    MString fileName;
    int materialIndex = 0;
    MStatus read = args.get(0, fileName);
    if (!read) return read;
    read = args.get(1, materialIndex);
    if (!read) return read;
    try {
        int bestIndex = -1;
        // When the pool cannot find or open the file, it returns an empty list without throwing.
        // The command then still succeeds, and its result is just "-1".
        const std::vector<std::wstring> descriptions =
            DecoderPool::instance().getContainedRepresentations(fileName.asWChar(), materialIndex, bestIndex);
        MStringArray result;
        for (const std::wstring& text : descriptions) result.append(MString(text.c_str()));
        // The best index goes last: two descriptions with the second one best give {"A", "B",
        // "1"}.
        result.append(MString(std::to_string(bestIndex)));
        setResult(result);
        return MStatus::kSuccess;
    } catch (const std::exception& e) {
        displayError(e.what(), false);
        return MStatus::kInvalidParameter;
    }
}
