// The indexed lookups against the literal line scan, on many generated headers and on random
// bytes: both must give the same value for every section and key asked.
#include "QxvFormat.h"
#include "QxvHeader.h"
#include "QxvWriter.h"

#include "Printing.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using qxvtest::Bytes;

namespace {

// Pieces that the tricky cases are made of.
const std::u16string_view kLinePieces[] = {
    u"[FMS]",      u"[fms]",        u"[FMS_1]",  u"[COMMENT]",  u"[ALERTS]",
    u"[",          u"[FMS] x",      u"FMS",      u"fms",        u"Lib1=a",
    u"lib1=b",     u"LIB10=c",      u"Lib1 =d",  u"Lib1=",      u"Lib1",
    u"Box1=\t\tx", u"Pos1=1;2;3;4", u"=",        u"=v",         u"x",
    u"",           u"Key=val=ue",   u"key=val=", u"Visible=-1", u"\u00e9=1",
    u"\u00c9=2",   u"a\xd800=3",    u"<<END>>",  u"<<END",      u"END>>",
    u"\ufeff",     u"[\u00e9]",     u"[\u00c9]", u"Box1=1",     u"]",
};
// Three of the eight entries are empty, so a line end goes without a blank three times in eight.
// The other entries add a space, a tab, a lone CR, a vertical tab with a form feed, or a no-break
// space.
const std::u16string_view kSpaces[] = {u"", u"", u"", u" ", u"\t", u"\r", u"\v\f", u"\u00a0"};
// "\n" is listed twice, so a plain LF is drawn one time in three. The other draws give CR LF, a
// lone CR, LF CR, or an empty line after the break.
const std::u16string_view kBreaks[] = {u"\r\n", u"\n", u"\n", u"\r", u"\n\r", u"\n\n"};

const std::u16string_view kSections[] = {
    u"[FMS]", u"[fms]", u"[FMS_1]", u"[COMMENT]", u"[ALERTS]", u"[",      u"FMS",
    u"fms",   u"",      u"[FMS] x", u"x",         u"[\u00e9]", u"Lib1=a", u"]"};
// Most keys carry their "=" the way a load passes them. The keys without one, the empty key, "x",
// "[" and "L" test what a bare prefix matches.
const std::u16string_view kKeys[] = {u"Lib1=",    u"lib1=",   u"LIB10=",   u"Lib1",       u"",
                                     u"=",        u"Key=",    u"Key=val=", u"key=VAL=ue", u"Box1=",
                                     u"Visible=", u"\u00e9=", u"\u00c9=",  u"a\xd800=",   u"x",
                                     u"[",        u"L"};

// Writes a UTF-16 header. It opens with a byte-order mark three times in four, then has up to 39
// lines made of a blank, a piece, sometimes a second glued piece, a blank and a break. The marker
// follows two times in three, and half the time an [FMS] section comes after that.
std::u16string RandomHeader(std::mt19937& random) {
    std::u16string text;
    if (random() % 4 != 0) {
        text += u'\ufeff';
    }
    const int lines = static_cast<int>(random() % 40);
    for (int i = 0; i < lines; ++i) {
        text += kSpaces[random() % std::size(kSpaces)];
        text += kLinePieces[random() % std::size(kLinePieces)];
        if (random() % 5 == 0) {
            text += kLinePieces[random() % std::size(kLinePieces)];
        }
        text += kSpaces[random() % std::size(kSpaces)];
        text += kBreaks[random() % std::size(kBreaks)];
    }
    if (random() % 3 != 0) {
        text += u"<<END>>";
    }
    if (random() % 2 != 0) {
        text += u"\r\n[FMS]\r\nLib1=after marker\r\n";
    }
    return text;
}

// Both lookups start from the same file bytes. The literal scan takes the raw file, while the
// index takes the text that HeaderTextFromBytes cuts out of it.
void ExpectAgreement(const Bytes& file, const char* what, int round) {
    const qxvtest::LiteralHeader literal(file);
    const qxv::HeaderIndex index(qxv::HeaderTextFromBytes(file));
    const auto expectSame = [&](std::u16string_view section, std::u16string_view key) {
        // An ASSERT inside the lambda returns only from the lambda. The loops below go on after a
        // mismatch and can report several.
        ASSERT_EQ(index.Lookup(section, key), literal.KeyValue(section, key))
            << what << " " << round << ": " << Show(section) << " " << Show(key) << " in "
            << Show(index.Text());
    };
    // Each section in turn, then every section for each key: the index remembers the sections
    // asked last, and more sections than it remembers, in both orders, come after each other.
    for (const std::u16string_view section : kSections) {
        for (const std::u16string_view key : kKeys) {
            expectSame(section, key);
        }
    }
    for (const std::u16string_view key : kKeys) {
        for (const std::u16string_view section : kSections) {
            expectSame(section, key);
        }
    }
}

TEST(HeaderIndexAgreement, GeneratedHeaders) {
    std::mt19937 random(20260314);
    // The fixed seed gives the same 3000 headers on every run, so a failing round number can be
    // replayed.
    for (int round = 0; round < 3000; ++round) {
        ExpectAgreement(qxvtest::Utf16Le(RandomHeader(random)), "header", round);
    }
}

TEST(HeaderIndexAgreement, RandomBytes) {
    std::mt19937 random(7);
    // Each byte comes from this alphabet about two times in three and is zero otherwise. The units
    // built from byte pairs then mix ASCII, zero, halves of the byte-order mark and high-surrogate
    // bytes, and the lengths of 0 to 199 bytes include odd ones.
    const std::uint8_t alphabet[] = {'[', ']', 'F', 'M', 'S', 'f',  '=',  '\n', '\r', ' ', '\t',
                                     'L', 'i', 'b', '1', 0,   0xFF, 0xFE, 0xD8, '<',  '>', 'E'};
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes(random() % 200);
        for (std::uint8_t& b : bytes) {
            b = random() % 3 == 0 ? alphabet[random() % std::size(alphabet)]
                                  : (random() % 2 ? alphabet[random() % std::size(alphabet)] : 0);
        }
        ExpectAgreement(bytes, "bytes", round);
    }
}

TEST(HeaderIndexAgreement, LinesInsideSections) {
    // Walk a fixed header through every section and key a load asks for.
    const Bytes file =
        qxvtest::QxvWriter{u"junk=1",    u"[FMS]",   u"Visible=3",   u"Lib0=",     u"Loc0=1;2",
                           u"[COMMENT]", u"Box0=x",  u"[fms]",       u"lib0=late", u"[ALERTS]",
                           u"Box0=1",    u"[FMS_1]", u"Pos0=1;2;3;4"}
            .Build();
    const qxvtest::LiteralHeader literal(file);
    const qxv::HeaderIndex index(qxv::HeaderTextFromBytes(file));
    // Five sections, 64 slots and five key names give 1600 lookups, and one of the sections,
    // [IMAGES], is absent from the file.
    for (const std::u16string_view section :
         {u"[FMS]", u"[COMMENT]", u"[ALERTS]", u"[FMS_1]", u"[IMAGES]"}) {
        for (int slot = 0; slot < 64; ++slot) {
            for (const std::u16string_view name : {u"Lib", u"Loc", u"Pos", u"Box", u"ImgSize"}) {
                const std::u16string key = std::u16string(name) + qxv::DecimalText(slot) + u"=";
                EXPECT_EQ(index.Lookup(section, key), literal.KeyValue(section, key));
            }
        }
    }
    // "[fms]" opens the same section as "[FMS]" and comes later. Its lib0=late therefore overrides
    // the empty Lib0= of the first [FMS].
    EXPECT_EQ(index.Lookup(u"[FMS]", u"Lib0="), u"late");
    // junk=1 sits above every section header, so no section holds it.
    EXPECT_EQ(index.Lookup(u"[FMS]", u"junk="), u"");
}

TEST(HeaderTextBuilder, AnySplitOfTheBytesGivesTheSameText) {
    std::mt19937 random(99);
    for (int round = 0; round < 500; ++round) {
        Bytes bytes = qxvtest::Utf16Le(RandomHeader(random));
        if (random() % 2) {
            // An extra lone byte gives the input an odd length.
            bytes.push_back(static_cast<std::uint8_t>(random())); // odd length
        }
        const std::u16string whole = qxv::HeaderTextFromBytes(bytes);
        qxv::HeaderTextBuilder builder;
        std::size_t at = 0;
        // Appends pieces of 1 to 7 bytes, clipping the last piece to what remains, and stops as
        // soon as the builder reports Done. This way the cuts fall inside units and inside the
        // marker as well as between them.
        while (at < bytes.size() && !builder.Done()) {
            const std::size_t piece = std::min<std::size_t>(1 + random() % 7, bytes.size() - at);
            builder.Append(std::span(bytes).subspan(at, piece));
            at += piece;
        }
        EXPECT_EQ(std::move(builder).Finish(), whole) << round;
    }
}

TEST(HeaderTextBuilder, CutsAtTheFirstMarkerOrZeroUnit) {
    auto text = [](const Bytes& bytes) {
        return qxv::HeaderTextFromBytes(bytes);
    };
    EXPECT_EQ(text(qxvtest::Utf16Le(u"ab<<END>>cd<<END>>")), u"ab");
    // The marker begins at the third "<", so one extra "<" stays in the text.
    EXPECT_EQ(text(qxvtest::Utf16Le(u"ab<<<END>>")), u"ab<");
    EXPECT_EQ(text(qxvtest::Utf16Le(u"ab<<EN")), u"ab<<EN");
    // The explicit length of 10 keeps the embedded zero unit in the string.
    EXPECT_EQ(text(qxvtest::Utf16Le(std::u16string(u"ab\0<<END>>", 10))), u"ab");
    Bytes odd = qxvtest::Utf16Le(u"a<<END>");
    odd.push_back('>'); // the marker's last unit from a lone last byte
    EXPECT_EQ(text(odd), u"a");
    EXPECT_EQ(text(Bytes{}), u"");
    // A lone last byte becomes a unit with a zero high byte, here "x".
    EXPECT_EQ(text(Bytes{'x'}), u"x");
}

} // namespace
