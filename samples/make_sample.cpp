// Makes the bundled sample: a full-mouth series laid out over the view.
//
// Slots 0-6 maxillary periapicals (slot 3 holds three images: two retakes), 7, 8, 10, 11
// bitewings around the panoramic of slot 9, 12-18 mandibular periapicals (slot 14 carries an
// alert), 19 and 20 occlusals, 21 a text box with a two-line comment, 22 the viewer slot.
// Usage: qxv-make-sample OUTPUT

#include "QxvWriter.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

namespace {

// Each character of the decimal text is widened to one UTF-16 unit, which is exact because the
// text holds only digits and '-', so 255 becomes u"255".
std::u16string Number(long long value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// One row per image slot; x, y, cx, cy become the slot's Pos key, and the slot gets 'images'
// generated pictures, each width by height pixels.
struct SlotPlan {
    int x, y, cx, cy;   // thousandths
    std::u16string lib; // label text, or empty to use the codes
    std::u16string loc; // location codes
    int width, height;  // pixels of each image
    int teeth;
    bool arch;
    int images;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // image-format plugins
    if (argc != 2) {
        std::fprintf(stderr, "usage: qxv-make-sample OUTPUT\n");
        return 2;
    }

    // A pitch of 100 leaves a gap of 4 between neighbouring periapicals; the seventh ends at 6 *
    // 100 + 96 = 696, clear of the viewer slot at 710.
    constexpr int kPa = 96;    // periapical slot width
    constexpr int kStep = 100; // and its pitch
    // The row's index is the slot number, so these 21 rows fill slots 0 to 20.
    const SlotPlan plan[] = {
        // Maxillary periapicals.
        {0 * kStep, 0, kPa, 235, u"", u"10", 1000, 1300, 3, false, 1},
        {1 * kStep, 0, kPa, 235, u"", u"10", 1000, 1300, 3, false, 1},
        {2 * kStep, 0, kPa, 235, u"13-12", u"10", 800, 1200, 2, false, 1},
        {3 * kStep, 0, kPa, 235, u"", u"10;20", 800, 1200, 2, false, 3},
        {4 * kStep, 0, kPa, 235, u"22-23", u"20", 800, 1200, 2, false, 1},
        {5 * kStep, 0, kPa, 235, u"", u"20", 1000, 1300, 3, false, 1},
        {6 * kStep, 0, kPa, 235, u"", u"20", 1000, 1300, 3, false, 1},
        // Bitewings and the panoramic.
        {0, 245, 120, 235, u"", u"211", 1300, 1000, 4, true, 1},
        {125, 245, 120, 235, u"", u"210", 1300, 1000, 4, true, 1},
        {250, 245, 200, 235, u"", u"9", 2880, 1400, 16, true, 1},
        {455, 245, 120, 235, u"", u"212", 1300, 1000, 4, true, 1},
        {580, 245, 120, 235, u"", u"213", 1300, 1000, 4, true, 1},
        // Mandibular periapicals.
        {0 * kStep, 490, kPa, 235, u"", u"40", 1000, 1300, 3, false, 1},
        {1 * kStep, 490, kPa, 235, u"", u"40", 1000, 1300, 3, false, 1},
        {2 * kStep, 490, kPa, 235, u"43-42", u"40", 800, 1200, 2, false, 1},
        {3 * kStep, 490, kPa, 235, u"", u"30;40", 800, 1200, 2, false, 1},
        {4 * kStep, 490, kPa, 235, u"32-33", u"30", 800, 1200, 2, false, 1},
        {5 * kStep, 490, kPa, 235, u"", u"30", 1000, 1300, 3, false, 1},
        {6 * kStep, 490, kPa, 235, u"", u"30", 1000, 1300, 3, false, 1},
        // Occlusals.
        {0, 735, 170, 265, u"", u"1", 1500, 1150, 6, false, 1},
        {175, 735, 170, 265, u"", u"2", 1500, 1150, 6, false, 1},
    };
    // The text and viewer slots have no plan row; their keys are written after the loop.
    constexpr int kTextSlot = 21;
    constexpr int kViewerSlot = 22;
    constexpr int kAlertSlot = 14;

    qxvtest::QxvWriter writer;
    writer.Line(u"[FMS]");
    // 8388607 sets bits 0 to 22, one for each of the 23 slots.
    writer.Key(u"Visible", Number((1LL << 23) - 1));
    // Only bit 21 is set (2097152), naming the text slot alone.
    writer.Key(u"TText", Number(1LL << kTextSlot));
    writer.Key(u"Back", Number(0x282828));
    writer.Key(u"TypeFluo", Number(kViewerSlot));

    // Each image takes the next seed, so the output is the same on every run while no two images
    // share a seed.
    std::uint32_t seed = 1;
    int slot = 0;
    for (const SlotPlan& p : plan) {
        std::u16string sizes;
        for (int i = 0; i < p.images; ++i) {
            const qxvtest::Bytes jpeg =
                qxvtest::MakeRadiographJpeg(p.width, p.height, seed++, p.teeth, p.arch);
            writer.Payload(jpeg);
            // Sizes are joined by ';' in the order the payloads are written, so slot 3 lists three
            // sizes.
            sizes += (i ? u";" : u"") + Number(static_cast<long long>(jpeg.size()));
        }
        // 'slot' advances with the plan row, keeping the key suffix equal to the row index.
        const std::u16string n = Number(slot);
        writer.Key(u"ImgSize" + n, sizes);
        if (!p.lib.empty()) {
            writer.Key(u"Lib" + n, p.lib);
        }
        writer.Key(u"Loc" + n, p.loc);
        // For slot 1 this writes "100;0;96;235".
        writer.Key(u"Pos" + n,
                   Number(p.x) + u";" + Number(p.y) + u";" + Number(p.cx) + u";" + Number(p.cy));
        ++slot;
    }
    // This starts at 350, just right of the second occlusal, which ends at 175 + 170 = 345.
    writer.Key(u"Pos" + Number(kTextSlot), u"350;735;350;265");
    writer.Key(u"Lib" + Number(kViewerSlot), u"Viewer");
    // The viewer runs from 710 to 710 + 290 = 1000, the right-hand strip over the full height.
    writer.Key(u"Pos" + Number(kViewerSlot), u"710;0;290;1000");

    writer.Line(u"[COMMENT]");
    writer.Key(u"Comment", u"Bundled sample of QXV Reader");
    writer.Key(u"Box" + Number(kTextSlot),
               u"Full-mouth series, 14 March 2026\t\tPeriapical 12-22 retaken twice (patient "
               u"movement); see the three images of that slot.");
    writer.Line(u"[ALERTS]");
    writer.Key(u"Box" + Number(kAlertSlot), u"1");

    writer.Save(argv[1]);
    return 0;
}
