/*
 * Turns the argument list into a CCommandLineInfo. ParseCommandLine decides whether each argument
 * is a switch or a name and passes it to ParseParam. ParseParam routes switches and names to
 * separate handlers, then runs ParseLast. The fields carry state from one argument to the next:
 * which names are already filled, and which command an earlier switch set, decide where the next
 * name goes.
 */
#include "CCommandLineInfo.h"

#include <QCoreApplication>

namespace {

// Matched as a prefix; the identifier is the rest of the switch, so "RestartByRestartManager:abc"
// gives "abc".
const QString kRestartPrefix = QStringLiteral("RestartByRestartManager:");

bool SameSwitch(const QString& flag, const char* name) {
    return flag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Only these names make a "/" argument a switch, so "/tmp/x" stays a path. A name handled in
// ParseParamFlag but left out of this list would be read as a path when given with "/".
bool IsSwitchName(const QString& flag) {
    for (const char* name : {"p", "pt", "dde", "Register", "regserver", "Unregister", "unregserver",
                             "Automation", "Embedding"}) {
        if (SameSwitch(flag, name)) {
            return true;
        }
    }
    return flag.startsWith(kRestartPrefix, Qt::CaseInsensitive);
}

} // namespace

bool CCommandLineInfo::IsKnownSlashSwitch(const QString& argument) {
    return argument.startsWith(QLatin1Char('/')) && IsSwitchName(argument.mid(1));
}

void CCommandLineInfo::ParseParam(const QString& param, bool isFlag, bool isLast) {
    if (isFlag) {
        ParseParamFlag(param);
    } else {
        ParseParamNotFlag(param);
    }
    ParseLast(isLast);
}

void CCommandLineInfo::ParseParamFlag(const QString& flag) {
    if (SameSwitch(flag, "p")) {
        m_nShellCommand = FilePrint;
    } else if (SameSwitch(flag, "pt")) {
        m_nShellCommand = FilePrintTo;
    } else if (SameSwitch(flag, "Register") || SameSwitch(flag, "regserver")) {
        m_nShellCommand = AppRegister;
    } else if (SameSwitch(flag, "Unregister") || SameSwitch(flag, "unregserver")) {
        m_nShellCommand = AppUnregister;
    } else if (SameSwitch(flag, "dde")) {
        m_bRunDde = true;
    } else if (SameSwitch(flag, "Automation")) {
        m_bRunAutomated = true;
    } else if (SameSwitch(flag, "Embedding")) {
        m_bRunEmbedded = true;
    } else if (flag.startsWith(kRestartPrefix, Qt::CaseInsensitive)) {
        m_strRestartIdentifier = flag.mid(kRestartPrefix.size());
    }
}

void CCommandLineInfo::ParseParamNotFlag(const QString& param) {
    // The first name always becomes the file. For example, "/pt a.qxv lp0 drv port" fills file,
    // printer, driver and port in that order, and any fifth name is dropped.
    if (m_strFileName.isEmpty()) {
        m_strFileName = param;
    } else if (m_nShellCommand == FilePrintTo && m_strPrinterName.isEmpty()) {
        m_strPrinterName = param;
    } else if (m_nShellCommand == FilePrintTo && m_strDriverName.isEmpty()) {
        m_strDriverName = param;
    } else if (m_nShellCommand == FilePrintTo && m_strPortName.isEmpty()) {
        m_strPortName = param;
    }
}

void CCommandLineInfo::ParseLast(bool isLast) {
    // A file name given without a command switch means open; a print or register command already
    // chosen is kept.
    if (isLast && m_nShellCommand == FileNew && !m_strFileName.isEmpty()) {
        m_nShellCommand = FileOpen;
    }
}

void ParseCommandLine(const QStringList& arguments, CCommandLineInfo& info) {
    bool switchesEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool isLast = i + 1 == arguments.size();
        // Only the first "--" ends the switches; a later one is a name. The marker is still passed
        // on as an empty switch, which matches nothing, so ParseLast still runs when it is the
        // last argument.
        if (!switchesEnded && argument == QLatin1String("--")) {
            switchesEnded = true;
            info.ParseParam(QString(), true, isLast);
            continue;
        }
        // A lone "-" becomes an empty switch and is ignored. "/P" is a switch because names
        // compare without case.
        const bool isFlag = !switchesEnded && (argument.startsWith(QLatin1Char('-')) ||
                                               CCommandLineInfo::IsKnownSlashSwitch(argument));
        info.ParseParam(isFlag ? argument.mid(1) : argument, isFlag, isLast);
    }
}

void ParseCommandLine(CCommandLineInfo& info) {
    // mid(1) drops the program's own name.
    ParseCommandLine(QCoreApplication::arguments().mid(1), info);
}
