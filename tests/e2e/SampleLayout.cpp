/*
 * Works out from the qxv tool, not from the viewer, where each visible slot of a QXV file should
 * appear on the screen and which images it holds. ReadLayout runs `qxv info --json` and turns the
 * slot rectangles, given in thousandths, into screen pixels over the view. LoadSampleImages then
 * runs `qxv extract` and decodes each image listed in its manifest into the slot it belongs to.
 * LoadSampleImages fills a layout that ReadLayout has already built, so ReadLayout must run first.
 */
#include "SampleLayout.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>
#include <cstdint>

namespace {

// The view places slots in thousandths of its client area, rounded to the nearest pixel.
int MulDiv(int number, int numerator, int denominator) {
    // The product is taken in 64 bits so that a large pixel size times a numerator cannot overflow
    // int. It is then rounded to the nearest pixel, e.g. MulDiv(333, 1024, 1000) = 340.992, which
    // becomes 341.
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    return static_cast<int>(std::lround(static_cast<double>(product) / denominator));
}

// The low byte is red, the next is green and the third is blue, e.g. 0x00FF8000 gives red 0x00,
// green 0x80 and blue 0xFF.
QColor FromColorRef(qint64 colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

QByteArray RunTool(const QStringList& arguments) {
    QProcess qxv;
    qxv.start(QStringLiteral(QXV_TOOL_PATH), arguments);
    // A timeout or a non-zero exit gives an empty result, so callers see a failed tool as having
    // no output.
    if (!qxv.waitForFinished(60000) || qxv.exitCode() != 0) {
        return {};
    }
    return qxv.readAllStandardOutput();
}

} // namespace

// Linear search that returns the first shown slot with this index, or null when the slot is hidden
// or absent.
const SampleSlot* SampleLayout::Find(int index) const {
    for (const SampleSlot& slot : shown) {
        if (slot.index == index) {
            return &slot;
        }
    }
    return nullptr;
}

SampleLayout ReadSampleLayout(const QRect& view) {
    return ReadLayout(QStringLiteral(QXV_SAMPLE_PATH), view);
}

SampleLayout ReadLayout(const QString& path, const QRect& view) {
    // If the tool fails, the JSON object is empty, so `shown` stays empty and the background is
    // built from 0.
    const QJsonObject info = QJsonDocument::fromJson(RunTool({"info", "--json", path})).object();
    SampleLayout layout;
    layout.view = view;
    layout.background = FromColorRef(info.value("back").toInteger());
    layout.viewerSlot = info.value("viewer_slot").toInt(-1);
    const quint64 visible = static_cast<quint64>(info.value("visible").toInteger());
    const quint64 text = static_cast<quint64>(info.value("ttext").toInteger());
    for (const QJsonValue& value : info.value("slots").toArray()) {
        const QJsonObject slot = value.toObject();
        const int i = slot.value("slot").toInt();
        // Bit i of the `visible` mask decides whether slot i is shown, and bit i of the `ttext`
        // mask decides whether it is a text box.
        if ((visible >> i & 1u) == 0) {
            continue;
        }
        const QJsonArray r = slot.value("rect").toArray();
        SampleSlot s;
        s.index = i;
        // Example: with a view at x=100 that is 800 wide, a stored left of 250 maps to 100 + 200 =
        // 300.
        s.rect = QRect(view.x() + MulDiv(r[0].toInt(), view.width(), 1000),
                       view.y() + MulDiv(r[1].toInt(), view.height(), 1000),
                       MulDiv(r[2].toInt(), view.width(), 1000),
                       MulDiv(r[3].toInt(), view.height(), 1000));
        s.textBox = (text >> i & 1u) != 0;
        s.alert = slot.value("alert").toBool();
        s.imageCount = static_cast<int>(slot.value("images").toArray().size());
        s.label = slot.value("label").toString();
        layout.shown.push_back(s);
    }
    return layout;
}

bool LoadSampleImages(SampleLayout& layout, const QString& scratchDir) {
    const QString dir = scratchDir + "/images";
    if (RunTool({"extract", QStringLiteral(QXV_SAMPLE_PATH), dir}).isNull()) {
        return false;
    }
    // A missing or unreadable manifest gives an empty object, so no images load and the count
    // check below fails for any slot that should have images.
    const QJsonObject manifest = [&dir] {
        QFile file(dir + "/manifest.json");
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }();
    for (const QJsonValue& value : manifest.value("slots").toArray()) {
        const QJsonObject slot = value.toObject();
        SampleSlot* target = nullptr;
        for (SampleSlot& s : layout.shown) {
            // The scan goes to the end, so if two shown slots shared an index the last one would
            // win.
            target = s.index == slot.value("slot").toInt(-1) ? &s : target;
        }
        if (target == nullptr) {
            continue;
        }
        for (const QJsonValue& image : slot.value("images").toArray()) {
            QImage decoded(dir + "/" + image.toObject().value("file").toString());
            if (decoded.isNull()) {
                return false;
            }
            // Images are converted to RGB32 so that they compare the same way as screenshot
            // pixels.
            target->images.push_back(decoded.convertToFormat(QImage::Format_RGB32));
        }
    }
    // The images are appended, so calling this twice on one layout doubles them and the check
    // fails. It also fails when the manifest lists fewer images than `info` counted.
    for (const SampleSlot& s : layout.shown) {
        if (static_cast<int>(s.images.size()) != s.imageCount) {
            return false;
        }
    }
    return true;
}
