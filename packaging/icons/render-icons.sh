#!/usr/bin/env bash
# Renders the program icon's PNG sizes from its SVG, with Qt's own SVG reader (libqt6svg6).
# Run it after editing hicolor/scalable/apps/qxv-reader.svg; the PNGs are kept in the tree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/render.cpp" <<'CPP'
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdlib>
// render SVG SIZE OUT.png
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    const int size = std::atoi(argv[2]);
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    return !image.isNull() && image.save(QString::fromLocal8Bit(argv[3]), "PNG", 9) ? 0 : 1;
}
CPP
g++ -std=c++17 -fPIC "$work/render.cpp" $(pkg-config --cflags --libs Qt6Gui) -o "$work/render"

svg="$here/hicolor/scalable/apps/qxv-reader.svg"
for size in 16 24 32 48 64 128 256; do
    dir="$here/hicolor/${size}x${size}/apps"
    mkdir -p "$dir"
    QT_QPA_PLATFORM=offscreen "$work/render" "$svg" "$size" "$dir/qxv-reader.png"
done
