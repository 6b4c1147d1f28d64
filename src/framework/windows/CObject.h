#pragma once

#include "CRuntimeClass.h"

// Root of the class library's classes that carry run-time class information.
class CObject {
public:
    static const CRuntimeClass classCObject;

    CObject() = default;
    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};
