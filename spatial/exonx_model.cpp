#include "exonx_model.h"

#include <cstdio>

void EXONX_Model::read(QString path) {
    clear();
    std::printf("  Unable to open file.\n%s\n", path.toLocal8Bit().constData());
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
}

const ModelLayer* EXONX_Model::layerFromIndex(int index) const {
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
    if (object.materialSource == 0) return nullptr;  // from layer: layers carry no material here
    if (index < 0 || static_cast<size_t>(index) >= _materials.size()) return nullptr;
    return &_materials[index];
}
