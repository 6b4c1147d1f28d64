/*
 * The root class's run-time record, with no base class and no creator.
 */
#include "CObject.h"

const CRuntimeClass CObject::classCObject{"CObject", nullptr, nullptr};
