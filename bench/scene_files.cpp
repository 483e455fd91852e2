// The files the window reads on the GUI thread: an element-attribute table of the largest size taken
// (16 MB, in rows and as one line without a line end) and edge-weight files of a million bad lines and
// of 16 Mi empty lines.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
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

// The whole read of a weight file for 8 edge-type rows: a million bad lines, and the largest file
// taken made of empty lines (16 Mi lines).
void BM_EdgeWeightFile(benchmark::State& state) {
    const QString path = state.range(0) == 0 ? makeFile("weights.ini", "bad\n", 4 * 1000000)
                                             : makeFile("empty_lines.ini", "\n", kMaxEdgeWeightFileBytes);
    for (auto _ : state) {
        const EdgeWeightFile read = readEdgeWeightFile(path, 8);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_EdgeWeightFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
