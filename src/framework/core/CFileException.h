#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

// The file error of the class library: why a file operation failed (the cause), the operating
// system's error number behind it, and the file's path. CFile throws it when an operation that
// has no other way to report failure fails (the opening constructor, Read, Seek, ...), and fills
// one in when Open is given an error object.
class CFileException : public std::exception {
public:
    // The class library's causes, with its values.
    enum Cause : int {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    // Message-box types that ReportError passes on to the reporter.
    static constexpr unsigned MB_OK = 0x0;

    explicit CFileException(int cause = none, long osError = -1,
                            std::filesystem::path fileName = {});

    int m_cause;
    long m_lOsError; // errno, or -1 when no operating-system error is known
    std::filesystem::path m_strFileName;
    // The text for a file that opens and reads but cannot be used ("%1 is not a QXV file."),
    // shown instead of the cause's; %1 stands for the path. Empty: the cause's text.
    std::string m_strMessageTemplate;

    // The cause that an errno value stands for (genericException when none fits).
    static int OsErrorToCause(int osError);
    static void ThrowOsError(int osError, const std::filesystem::path& fileName);
    // A file error with its own text (%1: the path) and no operating-system error.
    static CFileException WithMessage(std::string messageTemplate, std::filesystem::path fileName);

    // The text shown for this error, naming the file: its own text when it has one, else the
    // program's wording (SetMessageSource), else the class library's text for the cause.
    std::string GetErrorMessage() const;
    // Its own text, or the class library's text for the cause ("%1 was not found."), naming
    // the file; never the program's wording.
    std::string GetCauseMessage() const;
    // Shows GetErrorMessage() through the current reporter. Returns the reporter's answer (the
    // button pressed; MB_OK's only button is IDOK, 1).
    int ReportError(unsigned nType = MB_OK) const;

    const char* what() const noexcept override;

    // How ReportError shows a message: standard error by default; the viewer shows a message
    // box; tests capture the messages. Returns the reporter that was in place.
    using Reporter = std::function<int(const std::string& message, unsigned nType)>;
    static Reporter SetReporter(Reporter reporter);

    // How a program words the file errors that have no text of their own, in place of the
    // class library's texts for their causes, as a program replaces the library's string
    // resources with its own. Empty: the library's texts. Returns the source that was in place.
    using MessageSource = std::function<std::string(const CFileException& error)>;
    static MessageSource SetMessageSource(MessageSource source);

private:
    mutable std::string m_what;
};

// Replaces the reporter for its lifetime, then puts the previous one back.
class CFileErrorReporterScope {
public:
    explicit CFileErrorReporterScope(CFileException::Reporter reporter)
        : m_previous(CFileException::SetReporter(std::move(reporter))) {}
    ~CFileErrorReporterScope() { CFileException::SetReporter(std::move(m_previous)); }
    CFileErrorReporterScope(const CFileErrorReporterScope&) = delete;
    CFileErrorReporterScope& operator=(const CFileErrorReporterScope&) = delete;

private:
    CFileException::Reporter m_previous;
};
