#include "ProgramResources.h"

#include "ResourceIds.h"
#include "ResourceModule.h"

#include <QtGlobal>

// Outside any namespace, as the resource initialiser it names is declared there.
static void LinkFrameworkResources() { Q_INIT_RESOURCE(framework_resources); }

void RegisterProgramResources() {
    // The resources are compiled into a static library: naming their initialiser links them
    // in and registers them with Qt.
    LinkFrameworkResources();
    ResourceModule::AddResource(QStringLiteral("PNG"), IDB_ALERT, QStringLiteral(":/qxv/alert.png"));
}
