#include "exonx_model.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "file_read.h"
#include "model3dm_bridge.h"
#include "model3dm_stream.h"
#include "progress.h"

namespace {

std::atomic<int> g_read_timeout_ms{120000};

}  // namespace

QString EXONX_Model::bridgeDir() {
    const QByteArray env = qgetenv("ORLAQUIN_MODEL3DM");
    if (!env.isEmpty()) return QFile::decodeName(env);
    return QStringLiteral(ORLAQUIN_MODEL3DM_DIR);
}

int EXONX_Model::readTimeoutMs() {
    return g_read_timeout_ms.load();
}

void EXONX_Model::setReadTimeoutMs(int ms) {
    g_read_timeout_ms.store(std::max(1, ms));
}

void EXONX_Model::read(QString path, Progress* progress) {
    clear();
    _log.clear();
    auto say = [this](const QString& line) {
        _log += line + "\n";
        std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
    };
    // The path, then the reason on a line of its own.
    auto unableToOpen = [&](const QString& why) {
        say("  Unable to open file.");
        say(path);
        if (!why.isEmpty()) say("  " + why);
    };

    // A FIFO or a device is refused here without waiting for it; the bridge checks the file it opens
    // again and reads at most the same cap.
    const FileRead file = checkRegularFile(path, kMaxModelFileBytes, QStringLiteral("a .3dm model"));
    if (!file.ok()) {
        unableToOpen(file.why);
        return;
    }

    // The bridge reads the file (up to 95 %), the stream is decoded here.
    Model3dmBridge::Answer answer = Model3dmBridge::instance().read(
        QFileInfo(path).absoluteFilePath(), kMaxModelFileBytes, progress, 0.0, 95.0, g_read_timeout_ms.load());
    QString cause = answer.cause;
    bool ok = answer.outcome == Model3dmBridge::Outcome::Done;
    if (ok && !decodeModel3dmStream(answer.data.constData(), static_cast<size_t>(answer.data.size()), *this, cause))
        ok = false;
    answer.data = QByteArray();
    if (answer.outcome == Model3dmBridge::Outcome::CannotOpen) {
        unableToOpen(cause);
        return;
    }
    if (!ok) {
        clear();
        say("SErrors during reading");
        say("  " + cause);
        return;
    }
    setProgress(progress, 100.0);
    say("Successfully read");
    _file_path = path;
    _folder = QFileInfo(path).absoluteDir();
}

void EXONX_Model::clear() {
    _layers.clear();
    _materials.clear();
    _objects.clear();
    _curves.clear();
    _textDots.clear();
    _points.clear();
    _meshes.clear();
    _breps.clear();
    _archive_version = 0;
}

const ModelLayer* EXONX_Model::layerFromIndex(int index) const {
    if (index < 0) return nullptr;
    // A file's layer table lists the layers by index, so the position is the index; a model put
    // together by other means may not, and is searched.
    if (static_cast<size_t>(index) < _layers.size() && _layers[index].index == index) return &_layers[index];
    for (const ModelLayer& l : _layers)
        if (l.index == index) return &l;
    return nullptr;
}

bool EXONX_Model::counts(const ModelObject& object) const {
    const ModelLayer* layer = layerFromIndex(object.layerIndex);
    return layer && layer->visible && !object.hidden;
}

const ModelMaterial* EXONX_Model::renderMaterial(const ModelObject& object) const {
    int index = object.materialIndex;
    if (object.materialSource == 0) {  // from the layer
        const ModelLayer* layer = layerFromIndex(object.layerIndex);
        index = layer ? layer->renderMaterialIndex : -1;
    }
    if (index < 0 || static_cast<size_t>(index) >= _materials.size()) return nullptr;
    return &_materials[index];
}
