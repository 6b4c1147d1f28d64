/*
 * Checks CBlankPagePrinter from outside: which target names count as PDF files, that printing to
 * such a name gives a one-page A4 PDF with every pixel white, and how an unwritable PDF path and
 * an unknown printer are told apart by the returned Result.
 */
#include "CBlankPagePrinter.h"
#include "ShellTestSupport.h"

#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Result = CBlankPagePrinter::Result;
using shelltest::RunProcess;

TEST(BlankPagePrinter, PdfTargetIsANameEndingInPdf) {
    // The ".pdf" ending matches in any case and only at the very end, so "out.pdf.ps" and the
    // empty name are not PDF targets.
    EXPECT_TRUE(CBlankPagePrinter::IsPdfTarget("/tmp/out.pdf"));
    EXPECT_TRUE(CBlankPagePrinter::IsPdfTarget("OUT.PDF"));
    EXPECT_FALSE(CBlankPagePrinter::IsPdfTarget("Office Laser"));
    EXPECT_FALSE(CBlankPagePrinter::IsPdfTarget("out.pdf.ps"));
    EXPECT_FALSE(CBlankPagePrinter::IsPdfTarget(""));
}

// The document prints as one blank A4 page, checked with poppler's own tools.
TEST(BlankPagePrinter, WritesOneBlankA4PageToAPdf) {
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdfinfo.isEmpty() || pdftoppm.isEmpty()) {
        GTEST_SKIP() << "poppler-utils is not installed";
    }
    QTemporaryDir folder;
    // The upper-case ".PDF" name is still a PDF target, through the case-insensitive match tested
    // above.
    const QString pdf = folder.filePath("printed.PDF");
    ASSERT_EQ(CBlankPagePrinter::PrintBlankPage(pdf, "QXV-Reader - a.QXV"), Result::Printed);

    const shelltest::ProcessOutput info = RunProcess(pdfinfo, {pdf});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains("\nPages:           1\n")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("(A4)")) << info.out.toStdString();

    const QString page = folder.filePath("page");
    // A low resolution of 20 dpi keeps the pixel loop below short; -singlefile makes pdftoppm
    // write exactly page.pgm.
    ASSERT_EQ(RunProcess(pdftoppm, {"-r", "20", "-gray", "-singlefile", pdf, page}).exitCode, 0);
    const QImage image(page + ".pgm");
    ASSERT_FALSE(image.isNull());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // 255 is white for qGray, so any mark on the page fails here and reports where it is.
            ASSERT_EQ(qGray(image.pixel(x, y)), 255) << "at " << x << "," << y;
        }
    }
}

TEST(BlankPagePrinter, UnwritablePdfFails) {
    QTemporaryDir folder;
    // The folder "missing" does not exist, so the PDF cannot be written; the name still ends in
    // .pdf, which makes this Failed and not NoPrinter.
    EXPECT_EQ(CBlankPagePrinter::PrintBlankPage(folder.filePath("missing/out.pdf"), "doc"),
              Result::Failed);
}

TEST(BlankPagePrinter, UnknownPrinterIsNoPrinter) {
    EXPECT_EQ(CBlankPagePrinter::PrintBlankPage("No Such Printer 7f3a", "doc"), Result::NoPrinter);
}

} // namespace
