/*
 * Reads a QXV file's header lazily and answers key lookups from a cached index. Every getter goes
 * through GetKeyText, which fills the cache on first use via FillCache (open with retries, scan up
 * to the marker, close) and then asks the HeaderIndex. The FMS, Lib, Pos, comment and alert
 * getters only build section and key strings and convert the text found.
 */
#include "CFileStatut.h"

#include "QxvHeader.h"
#include "QxvLoad.h"
#include "QxvRefusals.h"

#include <chrono>
#include <thread>

CFileStatut::CFileStatut() = default;

CFileStatut::~CFileStatut() {
    m_pHeader.reset();
}

std::uint32_t CFileStatut::TickCount() const {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Truncated to 32 bits, the count wraps about every 49.7 days; Open's unsigned subtraction
    // still gives the right elapsed time across a wrap.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void CFileStatut::PauseBeforeRetry() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool CFileStatut::Open(const Path& fileName, unsigned openFlags, CFileException* pError) {
    const std::uint32_t start = TickCount();
    while (!CFile::Open(fileName, openFlags, pError)) {
        // Checked only after a failure, so at least one attempt is always made; start 4294967000
        // and now 1000 give 1296 ms elapsed.
        if (static_cast<std::uint32_t>(TickCount() - start) > kOpenGiveUpMs) {
            return false;
        }
        PauseBeforeRetry();
    }
    return true;
}

bool CFileStatut::FillCache(const Path& path) {
    CFileException error(CFileException::none, -1);
    if (!Open(path, kOpenFlags, &error)) {
        qxv::Worded(error).ReportError(CFileException::MB_OK);
        return false;
    }
    qxv::HeaderScan scan = qxv::ScanHeader(*this);
    // Closed before the size check, so a refused header leaves the file closed and nothing cached.
    Close();
    if (scan.tooLarge) {
        qxv::Refuse(qxv::Refusal::HeaderTooLarge, path).ReportError();
        return false;
    }
    SetHeaderText(std::move(scan.text));
    return true;
}

void CFileStatut::SetHeaderText(std::u16string text) {
    m_pHeader = std::make_unique<const qxv::HeaderIndex>(std::move(text));
}

std::u16string CFileStatut::GetKeyValue(const Path& path, std::u16string_view section,
                                        std::u16string_view key) {
    return std::u16string(GetKeyText(path, section, key));
}

std::u16string_view CFileStatut::GetKeyText(const Path& path, std::u16string_view section,
                                            std::u16string_view key) {
    // A failed fill leaves the cache null, so the next lookup tries the file again; this one
    // returns an empty view.
    if (m_pHeader == nullptr && !FillCache(path)) {
        return {};
    }
    return m_pHeader->Find(section, key);
}

namespace {
// "[FMS]" fits in the string's own room: the usual section costs no allocation.
std::u16string FmsSection(int k) {
    // k = 2 gives "[FMS_2]"; k = 0 reuses the section constant.
    return k == 0 ? std::u16string(qxv::kFmsSection) : u"[FMS_" + qxv::DecimalText(k) + u"]";
}
} // namespace

std::u16string_view CFileStatut::GetFmsText(const Path& path, std::u16string_view name, int k) {
    std::u16string key;
    // Room for the name plus its "=", so "Width" becomes "Width=" with one allocation.
    key.reserve(name.size() + 1);
    key.append(name).push_back(u'=');
    return GetKeyText(path, FmsSection(k), key);
}

std::u16string CFileStatut::GetFmsValue(const Path& path, std::u16string_view name, int k) {
    return std::u16string(GetFmsText(path, name, k));
}

std::int64_t CFileStatut::GetFmsInt64(const Path& path, std::u16string_view name, int k) {
    return qxv::ReadInt64(GetFmsText(path, name, k));
}

std::u16string CFileStatut::GetLib(const Path& path, int n) {
    return GetKeyValue(path, qxv::kFmsSection, qxv::NumberedKey(u"Lib", n));
}

qxv::QxvRect CFileStatut::GetPos(const Path& path, int n, int k) {
    return qxv::ReadRect(GetKeyText(path, FmsSection(k), qxv::NumberedKey(u"Pos", n)));
}

std::u16string CFileStatut::GetCommentText(const Path& path, int n) {
    // n = -1 selects the single "Comment=" key; any other n looks up the numbered Box key.
    const std::u16string_view value =
        n == -1 ? GetKeyText(path, qxv::kCommentSection, u"Comment=")
                : GetKeyText(path, qxv::kCommentSection, qxv::NumberedKey(u"Box", n));
    return qxv::TabPairsToCrLf(std::u16string(value));
}

bool CFileStatut::HasAlert(const Path& path, int n) {
    // Only the exact text "1" counts: "01", " 1" or an absent key read as false.
    return GetKeyText(path, qxv::kAlertsSection, qxv::NumberedKey(u"Box", n)) == u"1";
}
