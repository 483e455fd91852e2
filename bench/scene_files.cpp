// The files the window reads on the GUI thread: an element-attribute table of the largest size taken
// (16 MB, in rows and as one line without a line end) and an edge-weight file of a million bad lines.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

#include "scene_files.h"

namespace {

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// A file of `bytes` bytes made of `pattern` repeated.
QString makeFile(const char* name, const QByteArray& pattern, qint64 bytes) {
    const QString path = folder().filePath(QString::fromLatin1(name));
    if (QFile::exists(path)) return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray block;
    while (block.size() < (1 << 20)) block += pattern;
    for (qint64 written = 0; written < bytes; written += block.size())
        f.write(block.constData(), std::min<qint64>(block.size(), bytes - written));
    return path;
}

void BM_AttributeTableFile(benchmark::State& state) {
    const qint64 bytes = kMaxAttributeTableBytes - 1;
    const QString path = state.range(0) == 0
                             ? makeFile("rows.csv", "\"shop 3,W\",120.5,4,7,\nshop 4,80,2,1,\n", bytes)
                             : makeFile("line.csv", "0123456789,abcdefghi,", bytes);
    const QSet<QString> names{"shop 3,W", "shop 99,W"};
    for (auto _ : state) {
        AttributeTableFile read = readAttributeTableFile(path, names);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_AttributeTableFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EdgeWeightFileOfBadLines(benchmark::State& state) {
    const QString path = makeFile("weights.ini", "bad\n", 4 * 1000000);
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly | QIODevice::Text);
        QTextStream in(&f);
        const EdgeWeightFactors read = readEdgeWeightFactors(in);
        QString message = skippedLinesMessage(path, read.skippedLines);
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(BM_EdgeWeightFileOfBadLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
