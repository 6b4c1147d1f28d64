#pragma once

// CFileStatut: the header reader of a QXV file.
//
// On its first lookup it opens the file (retrying for up to 10 seconds), reads the header text
// (up to the "<<END>>" marker; the payload is not read), closes the file and indexes the text.
// A load that has read the header already hands its text over (SetHeaderText) instead.
// Every later lookup on the same reader answers from that index, whatever path it is given and
// whatever happened to the file since. When the file cannot be opened, the lookup reports the
// file error (CFileException::ReportError) and returns the empty value; nothing is cached, so
// the next lookup tries again. A header too large to be read (no marker within
// qxv::kMaxHeaderUnits units) is reported the same way and never cut short.
//
// No lookup throws for missing or malformed data: an absent section, key or value reads as the
// empty string, 0, a zero rectangle or false. Errors of the file class while reading an opened
// file are its own CFileException and are not caught here.

#include "CFile.h"
#include "QxvFormat.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qxv {
class HeaderIndex;
}

class CFileStatut : public CFile {
public:
    // Read access, other openers allowed. A reader never creates a file: a file that vanished
    // between two opens must not come back empty.
    static constexpr unsigned kOpenFlags = modeRead | shareDenyNone;
    // How long Open keeps trying before it gives up.
    static constexpr std::uint32_t kOpenGiveUpMs = 10000;

    using Path = std::filesystem::path;

    CFileStatut();
    ~CFileStatut() override;

    // The raw value of `key` (with its "=") in `section` ("[FMS]"); last occurrence wins.
    std::u16string GetKeyValue(const Path& path, std::u16string_view section,
                               std::u16string_view key);
    // The same value as a view of the cached header, for a value only read on the spot: valid
    // until the reader is destroyed or given another header text.
    std::u16string_view GetKeyText(const Path& path, std::u16string_view section,
                                   std::u16string_view key);
    // `name` + "=" in "[FMS]" (k = 0) or "[FMS_k]", as a view like GetKeyText's.
    std::u16string_view GetFmsText(const Path& path, std::u16string_view name, int k = 0);
    // `name` + "=" in "[FMS]" (k = 0) or "[FMS_k]".
    std::u16string GetFmsValue(const Path& path, std::u16string_view name, int k = 0);
    std::int64_t GetFmsInt64(const Path& path, std::u16string_view name, int k = 0);
    // "Lib<n>=" in "[FMS]".
    std::u16string GetLib(const Path& path, int n);
    // "Pos<n>=" in "[FMS]" (k = 0) or "[FMS_k]".
    qxv::QxvRect GetPos(const Path& path, int n, int k = 0);
    // "Box<n>=" (or "Comment=" for n = -1) in "[COMMENT]", TAB pairs turned into CR LF.
    std::u16string GetCommentText(const Path& path, int n);
    // "Box<n>=" in "[ALERTS]" is exactly "1".
    bool HasAlert(const Path& path, int n);

    // Keeps calling CFile::Open until it succeeds or more than kOpenGiveUpMs have passed; the
    // error object holds the cause of the last failed attempt.
    bool Open(const Path& fileName, unsigned openFlags, CFileException* pError = nullptr) override;

    bool IsCached() const { return m_pHeader != nullptr; }
    // Fills the cache with a header text already read (up to the marker); later lookups answer
    // from it and open nothing.
    void SetHeaderText(std::u16string text);
    // The cached header, or null.
    const qxv::HeaderIndex* Header() const { return m_pHeader.get(); }

protected:
    // The millisecond tick count, and the short pause between two open attempts. Tests replace
    // them to run the 10-second give-up without waiting.
    virtual std::uint32_t TickCount() const;
    virtual void PauseBeforeRetry();

private:
    bool FillCache(const Path& path);

    std::unique_ptr<const qxv::HeaderIndex> m_pHeader; // null while nothing is cached
};
