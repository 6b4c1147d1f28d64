#pragma once

class CObject;

// Run-time class information: a class's name, its base, and for dynamically creatable classes
// the function that makes a new object (a document template creates its document, frame and
// view from these records).
struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;
    CObject* (*m_pfnCreateObject)(); // null when the class is not dynamically creatable

    // A new object of the class, or null when it cannot be created dynamically.
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// In the class body: run-time class information only.
#define DECLARE_DYNAMIC(class_name)                                                                \
public:                                                                                            \
    static const CRuntimeClass class##class_name;

// In the class body: run-time class information with dynamic creation.
#define DECLARE_DYNCREATE(class_name)                                                              \
    DECLARE_DYNAMIC(class_name)                                                                    \
    static CObject* CreateObject();

// In the source file.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                             \
    const CRuntimeClass class_name::class##class_name {                                            \
#class_name, RUNTIME_CLASS(base_class_name), nullptr                                       \
    };

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                           \
    CObject* class_name::CreateObject() {                                                          \
        return new class_name;                                                                     \
    }                                                                                              \
    const CRuntimeClass class_name::class##class_name {                                            \
#class_name, RUNTIME_CLASS(base_class_name), &class_name::CreateObject                     \
    };
