// Writes the export tests' fixture (ExportFixture.h) for the browser test.
// Usage: qxv-export-fixture OUTPUT.qxv

#include "ExportFixture.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // image-format plugins
    if (argc != 2) {
        std::fprintf(stderr, "usage: qxv-export-fixture OUTPUT.qxv\n");
        return 2;
    }
    qxvtest::WriteBytes(argv[1], qxvtest::MakeExportFixture().file);
    return 0;
}
