// Writes a small archive for the batch tests: good files in nested folders mixed with hostile
// ones (images claiming huge sizes, random payloads, a cut file, files that are no QXV file),
// files the walk must leave out, and expected.json saying which relative paths the walk takes
// and whether each is readable (its run ends 0 or 3 with outputs) or refused (exit status 1).
//
// Usage: qxv-batch-corpus DIR [COPIES]   (COPIES good files in folder many/, default 0)

#include "HostileFiles.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using hostile::NeighbourFile;
using qxvtest::Bytes;

namespace {

struct Corpus {
    fs::path archive;
    QJsonObject taken;
    QJsonArray leftOut;

    void Readable(const std::string& relative, const NeighbourFile& file) {
        Put(relative, file.Writer().Build(), "readable");
    }
    void Readable(const std::string& relative, const Bytes& bytes) {
        Put(relative, bytes, "readable");
    }
    void Refused(const std::string& relative, const Bytes& bytes) {
        Put(relative, bytes, "refused");
    }
    void LeftOut(const std::string& relative, const Bytes& bytes) {
        Write(relative, bytes);
        leftOut.append(QString::fromStdString(relative));
    }

private:
    void Put(const std::string& relative, const Bytes& bytes, const char* kind) {
        Write(relative, bytes);
        taken.insert(QString::fromStdString(relative), QLatin1String(kind));
    }
    void Write(const std::string& relative, const Bytes& bytes) {
        fs::create_directories((archive / relative).parent_path());
        qxvtest::WriteBytes(archive / relative, bytes);
    }
};

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qxv-batch-corpus DIR [COPIES]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path root(argv[1]);
    const int copies = argc > 2 ? std::stoi(argv[2]) : 0;
    Corpus corpus{root / "archive", {}, {}};

    const NeighbourFile good(hostile::Encoded("png", 24, 16));
    corpus.Readable("good.qxv", good);
    corpus.Readable("UPPER.QXV", NeighbourFile(hostile::Encoded("jpeg", 32, 32)));
    corpus.Readable("clinic a/2019/patient 1.Qxv", good);
    // Two files of one name in different folders: their outputs must not collide.
    corpus.Readable("clinic a/same.qxv", good);
    corpus.Readable("clinic b/same.qxv", NeighbourFile(hostile::Encoded("bmp", 8, 8)));
    // No suffix, yet a QXV file by its first bytes.
    corpus.Readable("clinic b/exported-without-suffix", good);
    // Hostile images beside a good one: the file is read, its findings are listed.
    corpus.Readable("hostile/png-60000.qxv", NeighbourFile(hostile::PngClaiming(60000, 60000)));
    corpus.Readable("hostile/jpeg-65500.qxv", NeighbourFile(hostile::JpegClaiming(65500, 65500)));
    corpus.Readable("hostile/random-payload.qxv", NeighbourFile(hostile::RandomBytes(4096, 9)));
    corpus.Readable("hostile/sizes-past-end.qxv",
                    NeighbourFile(hostile::Encoded("png")).Slot0Sizes(u"4294967295"));
    Bytes cut = NeighbourFile(hostile::Encoded("png", 64, 64)).Writer().Build();
    cut.resize(cut.size() * 2 / 3);
    corpus.Readable("hostile/cut.qxv", cut);
    corpus.Refused("hostile/random-bytes.qxv", hostile::RandomBytes(2048, 3));
    corpus.Refused("hostile/empty.qxv", {});
    corpus.Refused("hostile/picture.qxv", hostile::Encoded("png"));
    // Named as a QXV file, without the byte-order mark: read as any header is.
    corpus.Readable("hostile/no-bom.QXV",
                    qxvtest::QxvWriter{u"[FMS]", u"Visible=1"}.NoByteOrderMark().Build());
    // Not taken: neither the suffix nor the first bytes of a QXV file.
    corpus.LeftOut("notes.txt", Text("not an image archive\n"));
    corpus.LeftOut("clinic a/README", Text("[FMS]\n"));
    corpus.LeftOut("clinic b/scan.png", hostile::Encoded("png"));
    for (int i = 0; i < copies; ++i) {
        corpus.Readable("many/" + std::to_string(i / 10) + "/copy-" + std::to_string(i) + ".qxv",
                        good);
    }

    const QJsonObject expected{{"taken", corpus.taken}, {"left_out", corpus.leftOut}};
    std::ofstream(root / "expected.json")
        << QJsonDocument(expected).toJson(QJsonDocument::Indented).toStdString();
    return 0;
}
