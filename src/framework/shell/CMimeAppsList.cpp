/*
 * Each public function splits the text into lines and uses Find to locate the default group and
 * the type's entry. It then reads or rewrites that one line and joins the lines again. Find
 * records the group header, the entry, and the line after the group's last real entry, so that a
 * new entry goes inside the group ahead of trailing blanks and comments. Only the first such group
 * and the first matching entry count; later duplicates are left as they were.
 */
#include "CMimeAppsList.h"

#include <optional>

namespace {

// Where the type's entry is, and where a new one would go, in the text's lines.
struct EntryPosition {
    std::optional<qsizetype> headerLine; // the group's "[...]" line
    std::optional<qsizetype> entryLine;  // the "type=..." line
    std::optional<qsizetype> insertLine; // just after the group's last entry
};

// Any bracketed line counts as a header, so another group's header ends the default group.
bool IsGroupHeader(const QString& line) {
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

QString KeyOf(const QString& line) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // A line without "=" has an empty key, so blank and comment lines never match a non-empty
    // type.
    return equals < 0 ? QString() : line.left(equals).trimmed();
}

QString ValueOf(const QString& line) {
    // Everything after the first "=", trimmed: " text/x = a.desktop;b.desktop; " gives
    // "a.desktop;b.desktop;".
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

EntryPosition Find(const QStringList& lines, const QString& mimeType) {
    const QString header = QStringLiteral("[%1]").arg(QLatin1String(CMimeAppsList::kDefaultGroup));
    EntryPosition position;
    bool inGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (IsGroupHeader(line)) {
            // A second "[Default Applications]" header switches inGroup off, so its lines are
            // neither searched nor used for insertion.
            inGroup = line.trimmed() == header && !position.headerLine;
            if (inGroup) {
                position.headerLine = i;
                position.insertLine = i + 1;
            }
            continue;
        }
        if (!inGroup) {
            continue;
        }
        const QString trimmed = line.trimmed();
        // Blank and comment lines do not move insertLine. With "[Default Applications]", "x=y;", a
        // blank line and "# note", a new entry lands at index 2, right after "x=y;".
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#'))) {
            position.insertLine = i + 1;
        }
        if (!position.entryLine && KeyOf(line) == mimeType) {
            position.entryLine = i;
        }
    }
    return position;
}

QStringList IdsOf(const QString& value) {
    QStringList ids;
    // Empty pieces are dropped, so "a;;b;" gives a and b and the trailing ";" adds nothing.
    for (const QString& id : value.split(QLatin1Char(';'))) {
        if (!id.trimmed().isEmpty()) {
            ids.append(id.trimmed());
        }
    }
    return ids;
}

QString EntryLine(const QString& mimeType, const QStringList& ids) {
    return mimeType + QLatin1Char('=') + ids.join(QLatin1Char(';')) + QLatin1Char(';');
}

// Lines without the final line break, so that joining them gives the text back unchanged.
QStringList LinesOf(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    // Only one trailing empty piece goes: "a\n" gives [a], "a\n\n" keeps [a, ""] so the blank line
    // survives, and empty text gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// Removes the group when nothing but blank lines is left in it. A group at the end also takes
// the blank line that set it apart, so that what adding it put there goes again.
void RemoveGroupIfEmpty(QStringList& lines, qsizetype header) {
    qsizetype end = header + 1;
    while (end < lines.size() && !IsGroupHeader(lines[end])) {
        if (!lines[end].trimmed().isEmpty()) {
            return;
        }
        ++end;
    }
    qsizetype begin = header;
    // Only a group at the end takes the blank line above it; ["x", "", "[Default Applications]"]
    // becomes ["x"].
    if (end == lines.size() && begin > 0 && lines[begin - 1].trimmed().isEmpty()) {
        --begin;
    }
    lines.remove(begin, end - begin);
}

QString TextOf(const QStringList& lines) {
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

QStringList CMimeAppsList::DefaultsFor(const QString& text, const QString& mimeType) {
    const QStringList lines = LinesOf(text);
    const EntryPosition position = Find(lines, mimeType);
    return position.entryLine ? IdsOf(ValueOf(lines[*position.entryLine])) : QStringList();
}

QString CMimeAppsList::WithDefault(const QString& text, const QString& mimeType,
                                   const QString& desktopId) {
    QStringList lines = LinesOf(text);
    const EntryPosition position = Find(lines, mimeType);
    const QString entry = EntryLine(mimeType, {desktopId});
    // Replacing the whole entry drops any other ids it named, leaving this id the only default.
    if (position.entryLine) {
        lines[*position.entryLine] = entry;
    } else if (position.insertLine) {
        lines.insert(*position.insertLine, entry);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) {
            lines.append(QString());
        }
        lines.append(QStringLiteral("[%1]").arg(QLatin1String(kDefaultGroup)));
        lines.append(entry);
    }
    return TextOf(lines);
}

QString CMimeAppsList::WithoutDefault(const QString& text, const QString& mimeType,
                                      const QString& desktopId) {
    QStringList lines = LinesOf(text);
    const EntryPosition position = Find(lines, mimeType);
    // The input text itself is returned, not a rejoined copy, so a missing final line break stays
    // missing and callers see the text unchanged.
    if (!position.entryLine) {
        return text;
    }
    QStringList ids = IdsOf(ValueOf(lines[*position.entryLine]));
    if (ids.removeAll(desktopId) == 0) {
        return text;
    }
    if (ids.isEmpty()) {
        lines.removeAt(*position.entryLine);
        // headerLine is always set here, since Find looks for entries only inside the group.
        RemoveGroupIfEmpty(lines, *position.headerLine);
    } else {
        lines[*position.entryLine] = EntryLine(mimeType, ids);
    }
    return TextOf(lines);
}
