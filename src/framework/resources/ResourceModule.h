#pragma once

// The program's module resources: binary resources found by type and id, and string
// resources by id. The resources live in the program's Qt resource files; each is
// registered here once, under the type and id the program asks for. Loaded bytes are read
// once and shared by every caller (SharedBytes), so 64 tiles decoding the same badge share one
// buffer. Used from the user-interface thread only.
//
// The program's own table is ProgramResources.cpp; add resources there.

#include "SharedBytes.h"
#include "WindowTypes.h"

#include <QString>

struct ResourceEntry;
using HRSRC = const ResourceEntry*;

class ResourceModule {
public:
    // Registers a binary resource backed by a Qt resource path (":/..."); a later
    // registration of the same type and id replaces the earlier one.
    static void AddResource(const QString& type, UINT nID, const QString& qtResourcePath);
    static void AddString(UINT nID, const QString& text);

    // The resource of that type (case-insensitive) and id, or null.
    static HRSRC FindResource(UINT nID, const QString& type);
    // Its bytes; empty when they cannot be read.
    static SharedBytes LoadResource(HRSRC hResInfo);
    static std::size_t SizeofResource(HRSRC hResInfo);
    // The string of that id, or the empty string.
    static QString LoadString(UINT nID);
};
