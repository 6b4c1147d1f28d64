/*
 * Turns file bytes into header text and indexes that text for section and key lookups.
 * HeaderTextBuilder pairs bytes into little-endian units across pieces until the marker, a zero
 * unit or the size cap. HeaderIndex splits the text into trimmed lines, keeping byte offsets
 * shared by the original and the folded copy. Its lookups run either through lazily built
 * per-section key maps or through line scans that give the same answers. Section lookups pass
 * through a small round-robin cache of recent section texts.
 */
#include "QxvHeader.h"

#include "QxvFormat.h"

#include <algorithm>

namespace qxv {

void HeaderTextBuilder::AppendUnit(char16_t unit) {
    // A zero unit ends the text without being kept.
    if (unit == 0) {
        m_done = true;
        return;
    }
    m_text.push_back(unit);
    // The marker is only compared when its last unit arrives. A completed marker is removed from
    // the text, and because this branch comes first, a marker ending exactly at the cap still
    // counts as a normal end.
    if (unit == kMarker.back() && m_text.size() >= kMarker.size() &&
        std::u16string_view(m_text).substr(m_text.size() - kMarker.size()) == kMarker) {
        m_text.resize(m_text.size() - kMarker.size());
        m_done = true;
    } else if (m_text.size() >= kMaxHeaderUnits) {
        m_done = true;
        m_reachedLimit = true;
    }
}

void HeaderTextBuilder::Append(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    // A low byte left over from the previous piece pairs with this piece's first byte as its high
    // byte.
    if (!m_done && m_pendingByte >= 0 && !bytes.empty()) {
        AppendUnit(static_cast<char16_t>(m_pendingByte | (bytes[0] << 8)));
        m_pendingByte = -1;
        i = 1;
    }
    for (; !m_done && i + 1 < bytes.size(); i += 2) {
        AppendUnit(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    if (!m_done && i < bytes.size()) {
        m_pendingByte = bytes[i];
    }
}

std::u16string HeaderTextBuilder::Finish() && {
    // An odd final byte becomes a unit with a zero high byte. If that byte is 0, it ends the text
    // instead of being kept.
    if (!m_done && m_pendingByte >= 0) {
        AppendUnit(static_cast<char16_t>(m_pendingByte));
    }
    return std::move(m_text);
}

std::u16string HeaderTextFromBytes(std::span<const std::uint8_t> bytes) {
    HeaderTextBuilder builder;
    builder.Append(bytes);
    return std::move(builder).Finish();
}

// m_text is declared before m_folded, so it is already filled when FoldedCopy reads it. The
// section map's keys are views into m_folded, which never changes afterwards.
HeaderIndex::HeaderIndex(std::u16string text)
    : m_text(std::move(text)), m_folded(FoldedCopy(m_text)) {
    const std::u16string_view all(m_text);
    std::size_t start = 0;
    while (start <= all.size()) {
        // Lines split only at LF; a CR before it is removed by the trim. Lines that are empty
        // after trimming are not stored, so every later front() call has a unit to read.
        std::size_t stop = all.find(u'\n', start);
        if (stop == std::u16string_view::npos) {
            stop = all.size();
        }
        const std::u16string_view line = TrimHeaderSpace(all.substr(start, stop - start));
        if (!line.empty()) {
            m_lines.push_back({static_cast<std::size_t>(line.data() - all.data()), line.size()});
            if (line.front() == u'[') {
                const std::size_t index = m_lines.size() - 1;
                m_sections[FoldedLineText(index)].headers.push_back(index);
            }
        }
        start = stop + 1;
    }
}

std::size_t HeaderIndex::FoldedHash::operator()(std::u16string_view text) const {
    // FNV-1a over the folded units.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char16_t unit : text) {
        // Units are folded before hashing, so any two texts that FoldedEqual calls equal hash
        // alike. This lets an unfolded key find a folded entry.
        hash = (hash ^ FoldAscii(unit)) * 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
}

bool HeaderIndex::FoldedEqual::operator()(std::u16string_view a, std::u16string_view b) const {
    return EqualsNoCase(a, b);
}

const HeaderIndex::FoldedMap& HeaderIndex::Keys(const Section& section) const {
    if (!section.keysBuilt) {
        for (const std::size_t header : section.headers) {
            // Each header line's run stops at the next "[" line. Several headers with the same
            // name all feed one map.
            for (std::size_t i = header + 1; i < m_lines.size(); ++i) {
                const std::u16string_view folded = FoldedLineText(i);
                if (folded.front() == u'[') {
                    break;
                }
                const std::size_t equals = folded.find(u'=');
                if (equals != std::u16string_view::npos) {
                    // The map key runs up to and including the line's first "=". insert_or_assign
                    // lets a later line replace an earlier one, which matches the scan's rule that
                    // the last line wins.
                    section.keys.insert_or_assign(folded.substr(0, equals + 1), i);
                }
            }
        }
        section.keysBuilt = true;
    }
    return section.keys;
}

std::u16string_view HeaderIndex::LineText(std::size_t index) const {
    return std::u16string_view(m_text).substr(m_lines[index].begin, m_lines[index].length);
}

std::u16string_view HeaderIndex::FoldedLineText(std::size_t index) const {
    return std::u16string_view(m_folded).substr(m_lines[index].begin, m_lines[index].length);
}

bool HeaderIndex::HasSection(std::u16string_view section) const {
    return m_sections.contains(section);
}

std::u16string HeaderIndex::Lookup(std::u16string_view section, std::u16string_view key) const {
    return std::u16string(Find(section, key));
}

std::u16string_view HeaderIndex::Find(std::u16string_view section, std::u16string_view key) const {
    if (section.empty() || section.front() != u'[') {
        return ScanAll(section, key);
    }
    const Section* found = FindSection(section);
    if (found == nullptr) {
        return {};
    }
    const std::size_t equals = key.find(u'=');
    // A key whose only "=" is its last unit matches a line exactly when that line's text up to its
    // first "=" equals the key. This is why the map can answer it. Any other key falls back to
    // scanning.
    if (equals == std::u16string_view::npos || equals + 1 != key.size()) {
        return ScanSections(*found, key);
    }
    const auto& keys = Keys(*found);
    const auto line = keys.find(key);
    if (line == keys.end()) {
        return {};
    }
    // The value comes from the unfolded text, so its case is kept. Line "imgsize12=4096" with key
    // "ImgSize12=" gives "4096".
    return LineText(line->second).substr(key.size());
}

const HeaderIndex::Section* HeaderIndex::FindSection(std::u16string_view section) const {
    // Cache entries compare case-sensitively, so "[FMS]" and "[fms]" take separate entries but
    // hold the same result. Misses are cached as null.
    for (const AskedSection& asked : m_asked) {
        if (asked.length == section.size() &&
            std::u16string_view(asked.text.data(), asked.length) == section) {
            return asked.section;
        }
    }
    const auto found = m_sections.find(section);
    const Section* result = found != m_sections.end() ? &found->second : nullptr;
    // Texts longer than an entry's 16 units are looked up on every call and never cached.
    if (section.size() <= AskedSection{}.text.size()) {
        AskedSection& entry = m_asked[m_nextAsked];
        m_nextAsked = (m_nextAsked + 1) % m_asked.size();
        std::copy(section.begin(), section.end(), entry.text.begin());
        entry.length = section.size();
        entry.section = result;
    }
    return result;
}

// The sections of one header, line by line: for keys the hash cannot answer.
std::u16string_view HeaderIndex::ScanSections(const Section& section,
                                              std::u16string_view key) const {
    std::u16string_view result;
    for (const std::size_t header : section.headers) {
        // Each matching line overwrites result, so the last match across all headers of the
        // section, in file order, is returned.
        for (std::size_t i = header + 1; i < m_lines.size() && LineText(i).front() != u'['; ++i) {
            if (StartsWithNoCase(LineText(i), key)) {
                result = LineText(i).substr(key.size());
            }
        }
    }
    return result;
}

// The whole text, line by line: for section texts that do not begin with "[". Such a section
// also starts at a line that does not begin with "[", wherever that line stands.
std::u16string_view HeaderIndex::ScanAll(std::u16string_view section,
                                         std::u16string_view key) const {
    std::u16string_view result;
    bool inside = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const std::u16string_view line = LineText(i);
        // A "[" line closes the section and is then tested as a possible new start. A line equal
        // to the section text seen while inside is treated as an ordinary key line.
        if (inside && line.front() == u'[') {
            inside = false;
        }
        if (!inside) {
            inside = EqualsNoCase(line, section);
        } else if (StartsWithNoCase(line, key)) {
            result = line.substr(key.size());
        }
    }
    return result;
}

} // namespace qxv
