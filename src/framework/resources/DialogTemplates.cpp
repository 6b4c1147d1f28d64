#include "DialogTemplates.h"

#include "ResourceModule.h"

#include <map>

namespace {
std::map<UINT, DialogTemplate>& TheTemplates() {
    static std::map<UINT, DialogTemplate> templates;
    return templates;
}
} // namespace

void DialogTemplates::Add(UINT nID, DialogTemplate dialogTemplate) {
    TheTemplates()[nID] = std::move(dialogTemplate);
}

const DialogTemplate* DialogTemplates::Find(UINT nID) {
    // The program's templates are registered with its other resources, on first use of any.
    ResourceModule::FindResource(0, QString());
    const auto& templates = TheTemplates();
    const auto found = templates.find(nID);
    return found != templates.end() ? &found->second : nullptr;
}
