#pragma once

// The header text of a QXV file and its index.
//
// The header text is the file read as UTF-16LE units from byte 0 (the byte-order mark is the
// first unit of line 0) up to the first "<<END>>" or the first U+0000 unit, whichever comes
// first. An odd last byte forms a unit with a zero high byte, as if the file were followed by
// two zero bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qxv {

// The most header text read (16 MiB of the file): many times any real header, and a bound on
// what a file without marker or U+0000 costs the reader and its index. A header that reaches
// it is never cut short: the file is refused as having a header too large to be read.
inline constexpr std::size_t kMaxHeaderUnits = std::size_t{8} << 20;

// Builds the header text from the file's bytes fed in pieces, and says when the rest of the
// file can no longer change it, so that a reader can stop before the payload.
class HeaderTextBuilder {
public:
    void Append(std::span<const std::uint8_t> bytes);
    // True once the marker or a U+0000 unit was found, or kMaxHeaderUnits units are kept:
    // further bytes are ignored.
    bool Done() const { return m_done; }
    // True when the text reached kMaxHeaderUnits before its end: the header is too large.
    bool ReachedLimit() const { return m_reachedLimit; }
    // Call at the end of the file; returns the header text.
    std::u16string Finish() &&;

private:
    void AppendUnit(char16_t unit);

    std::u16string m_text;
    int m_pendingByte = -1; // the low byte of a unit whose high byte has not come yet
    bool m_done = false;
    bool m_reachedLimit = false;
};

std::u16string HeaderTextFromBytes(std::span<const std::uint8_t> bytes);

// Answers key lookups on a header text with exactly the results of the line scan: the text is
// split into lines at LF, each line trimmed; a section runs from a line equal to the section
// text (ASCII case ignored) up to the next line that begins with "["; within the sections of
// that name, the last line in file order that begins with the key (ASCII case ignored) gives
// its remainder as the value.
//
// The lines and section headers are indexed once, in time linear in the text's size; the keys
// of a section are indexed on its first lookup, in time linear in the section's size. A lookup of
// a "[...]" section with a key that ends in "=" and holds no other "=" (every key of the format)
// is then a hash look-up; any other section or key text is answered by scanning the lines, with
// the same results. Lookups keep what they indexed and the sections asked last: an index serves
// one thread at a time.
class HeaderIndex {
public:
    explicit HeaderIndex(std::u16string text);

    HeaderIndex(const HeaderIndex&) = delete;
    HeaderIndex& operator=(const HeaderIndex&) = delete;

    std::u16string Lookup(std::u16string_view section, std::u16string_view key) const;
    // The same value, as a view of the index's own text: valid while the index lives.
    std::u16string_view Find(std::u16string_view section, std::u16string_view key) const;

    const std::u16string& Text() const { return m_text; }
    // Whether some line is a section header that equals `section`, ASCII case ignored.
    bool HasSection(std::u16string_view section) const;
    // Whether some section header line satisfies `test`, given the line folded to lower case.
    template <typename Test> bool AnySection(Test&& test) const {
        for (const auto& [folded, section] : m_sections) {
            if (test(folded)) {
                return true;
            }
        }
        return false;
    }
    std::size_t LineCount() const { return m_lines.size(); }

private:
    struct Line {
        std::size_t begin;
        std::size_t length;
    };
    // The maps' keys are folded texts; these hash and compare any text as its folded form, so
    // that a look-up needs no folded copy of what it looks for.
    struct FoldedHash {
        std::size_t operator()(std::u16string_view text) const;
    };
    struct FoldedEqual {
        bool operator()(std::u16string_view a, std::u16string_view b) const;
    };
    using FoldedMap = std::unordered_map<std::u16string_view, std::size_t, FoldedHash, FoldedEqual>;

    struct Section {
        // Indices of this header's lines, in file order.
        std::vector<std::size_t> headers;
        // Built on the section's first lookup: the folded "name=" of each key line of every
        // section with this header, to the index of its last such line.
        mutable FoldedMap keys;
        mutable bool keysBuilt = false;
    };

    // The section headers asked for last, as asked, with what they found (null: no such
    // section): a load asks for the same three sections hundreds of times, in turn.
    struct AskedSection {
        std::array<char16_t, 16> text{};
        std::size_t length = 0;
        const Section* section = nullptr;
    };
    const Section* FindSection(std::u16string_view section) const;

    std::u16string_view LineText(std::size_t index) const;
    std::u16string_view FoldedLineText(std::size_t index) const;
    const FoldedMap& Keys(const Section& section) const;
    std::u16string_view ScanSections(const Section& section, std::u16string_view key) const;
    std::u16string_view ScanAll(std::u16string_view section, std::u16string_view key) const;

    std::u16string m_text;
    std::u16string m_folded;   // m_text with A to Z folded to lower case
    std::vector<Line> m_lines; // the non-empty trimmed lines, in file order
    std::unordered_map<std::u16string_view, Section, FoldedHash, FoldedEqual>
        m_sections; // by folded header line
    mutable std::array<AskedSection, 4> m_asked{};
    mutable std::size_t m_nextAsked = 0; // the entry the next new section replaces
};

} // namespace qxv
