#pragma once

#include <QString>
#include <QStringList>

// What the command line asks the program to do, filled by ParseCommandLine.
//
// An argument that begins with "-" or "/" is a switch, compared without regard to case; the
// first other argument names the file. Because Linux paths begin with "/", an argument that
// begins with "/" counts as a switch only when it is one of the switches below; any other is a
// path. "--" ends the switches: every later argument is taken as a file name or printer name.
//
//   /p                       print the file to the default printer, then exit
//   /pt FILE PRINTER         print the file to PRINTER, then exit (a name ending in ".pdf"
//                            writes that PDF); two further names (driver, port) are ignored
//   /Register, /regserver    register the file type with the desktop, then exit
//   /Unregister, /unregserver  remove that registration, then exit
//   /dde, /Automation, /Embedding, /RestartByRestartManager:ID
//                            accepted and recorded; they change nothing on Linux
// Unknown "-" switches are ignored. Qt's own arguments (-style, -platform, ...) are taken out by
// QApplication before the program sees its arguments.
class CCommandLineInfo {
public:
    enum ShellCommand {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        AppRegister,
        AppUnregister,
    };

    virtual ~CCommandLineInfo() = default;

    // One argument: a switch (isFlag, given without its leading "-" or "/") or a name.
    virtual void ParseParam(const QString& param, bool isFlag, bool isLast);

    ShellCommand m_nShellCommand = FileNew;
    QString m_strFileName;
    QString m_strPrinterName;
    QString m_strDriverName;
    QString m_strPortName;
    bool m_bRunDde = false;
    bool m_bRunAutomated = false;
    bool m_bRunEmbedded = false;
    QString m_strRestartIdentifier;

    // Whether an argument that begins with "/" is one of the switches (else it is a path).
    static bool IsKnownSlashSwitch(const QString& argument);

private:
    void ParseParamFlag(const QString& flag);
    void ParseParamNotFlag(const QString& param);
    void ParseLast(bool isLast);
};

// Fills info from the arguments that follow the program's name.
void ParseCommandLine(const QStringList& arguments, CCommandLineInfo& info);
// Fills info from QCoreApplication::arguments(), after Qt has taken out its own.
void ParseCommandLine(CCommandLineInfo& info);
