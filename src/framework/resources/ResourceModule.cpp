/*
 * Keeps the binary and string resource tables in one function-local static, filled by
 * RegisterProgramResources the first time a lookup goes through ProgramTables. The registration
 * calls write to the tables directly, so registering never re-enters that first-use step. A found
 * entry's address is its HRSRC handle, and its bytes are read from the Qt resource path on the
 * first LoadResource, then kept in the entry.
 */
#include "ResourceModule.h"

#include "ProgramResources.h"

#include <QFile>

#include <deque>
#include <map>
#include <memory>

struct ResourceEntry {
    QString type;
    UINT id = 0;
    QString path;
    // Mutable so a const handle can store the bytes read on the first load.
    mutable SharedBytes bytes; // read on first load
    mutable bool loaded = false;
};

namespace {
struct Tables {
    std::deque<ResourceEntry> resources; // stable addresses for the HRSRC handed out
    std::map<UINT, QString> strings;
};

Tables& TheTables() {
    static Tables tables;
    return tables;
}

// The program's own table is added on first use, so no static initialisation order matters
// and a program or test that never asks for a resource pays nothing.
Tables& ProgramTables() {
    // The comma expression runs the registration once, on the first call, before any lookup
    // returns.
    static const bool registered = (RegisterProgramResources(), true);
    (void)registered;
    return TheTables();
}

ResourceEntry* Find(Tables& tables, UINT nID, const QString& type) {
    for (ResourceEntry& entry : tables.resources) {
        // A linear scan over the entries; the type matches regardless of case, so "png" finds a
        // "PNG" entry.
        if (entry.id == nID && entry.type.compare(type, Qt::CaseInsensitive) == 0) {
            return &entry;
        }
    }
    return nullptr;
}
} // namespace

void ResourceModule::AddResource(const QString& type, UINT nID, const QString& qtResourcePath) {
    Tables& tables = TheTables();
    if (ResourceEntry* existing = Find(tables, nID, type)) {
        *existing = ResourceEntry{type, nID, qtResourcePath, {}, false};
        return;
    }
    tables.resources.push_back(ResourceEntry{type, nID, qtResourcePath, {}, false});
}

void ResourceModule::AddString(UINT nID, const QString& text) {
    TheTables().strings[nID] = text;
}

HRSRC ResourceModule::FindResource(UINT nID, const QString& type) {
    return Find(ProgramTables(), nID, type);
}

SharedBytes ResourceModule::LoadResource(HRSRC hResInfo) {
    if (hResInfo == nullptr) {
        return {};
    }
    if (!hResInfo->loaded) {
        QFile file(hResInfo->path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray data = file.readAll();
            auto buffer = std::make_shared<SharedBytes::Buffer>(data.begin(), data.end());
            hResInfo->bytes = SharedBytes(std::move(buffer));
        }
        // Set even when the file cannot be opened, so a failed read is not retried and every later
        // call returns the same empty bytes.
        hResInfo->loaded = true;
    }
    return hResInfo->bytes;
}

std::size_t ResourceModule::SizeofResource(HRSRC hResInfo) {
    // Loads and caches the bytes when they have not been read yet.
    return LoadResource(hResInfo).size();
}

QString ResourceModule::LoadString(UINT nID) {
    const Tables& tables = ProgramTables();
    const auto found = tables.strings.find(nID);
    return found != tables.strings.end() ? found->second : QString();
}
