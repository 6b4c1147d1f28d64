/*
 * Keeps a fixed table of compiled-in modules, each a list of named function pointers, and answers
 * run-time lookups against it. Load finds a module by case-insensitive name and returns the
 * module's own address as the handle; Find walks that handle's exports for an exact name;
 * SetAvailable flips the flag Load checks. All three share the one function-local table, which
 * lives for the whole program.
 */
#include "DynamicLibraries.h"

#include "VisualStylesLibrary.h"

#include <cstring>
#include <initializer_list>
#include <vector>

struct LibraryExport {
    const char* name;
    FARPROC proc;
};

struct LibraryModule {
    const char* name;
    std::vector<LibraryExport> exports;
    bool available = true;
};

namespace {
template <typename Function> FARPROC AsProc(Function* function) {
    return reinterpret_cast<FARPROC>(function);
}

// A function-local static, so the table is built on the first call, whatever the order of static
// initialisation elsewhere.
std::vector<LibraryModule>& Modules() {
    static std::vector<LibraryModule> modules{
        {"UxTheme.dll",
         {
             {"IsAppThemed", AsProc(&visual_styles::IsAppThemed)},
             {"OpenThemeData", AsProc(&visual_styles::OpenThemeData)},
             {"CloseThemeData", AsProc(&visual_styles::CloseThemeData)},
             {"DrawThemeBackground", AsProc(&visual_styles::DrawThemeBackground)},
         }},
    };
    return modules;
}

LibraryModule* FindModule(const QString& name) {
    for (LibraryModule& module : Modules()) {
        if (name.compare(QLatin1String(module.name), Qt::CaseInsensitive) == 0) {
            return &module;
        }
    }
    return nullptr;
}
} // namespace

HMODULE DynamicLibraries::Load(const QString& name) {
    const LibraryModule* module = FindModule(name);
    // An unavailable module stays in the table, so SetAvailable can bring it back; only Load
    // refuses it.
    return module != nullptr && module->available ? module : nullptr;
}

FARPROC DynamicLibraries::Find(HMODULE hModule, const char* procName) {
    if (hModule == nullptr || procName == nullptr) {
        return nullptr;
    }
    // Export names compare exactly with strcmp, unlike module names, which ignore case.
    for (const LibraryExport& entry : hModule->exports) {
        if (std::strcmp(entry.name, procName) == 0) {
            return entry.proc;
        }
    }
    return nullptr;
}

void DynamicLibraries::SetAvailable(const QString& name, bool available) {
    if (LibraryModule* module = FindModule(name)) {
        module->available = available;
    }
}
