#pragma once

#include <QString>
#include <cstddef>

class EXONX_Model;

// Decodes the binary stream written by the .3dm bridge script (spatial/model3dm/model3dm.js, which
// documents the layout) into `model`. Every read is bounds-checked: truncated data, absurd counts,
// unknown record types or trailing bytes make it return false with a short reason in `error`, and
// `model` is then left empty. On success `model` holds exactly what the stream describes.
bool decodeModel3dmStream(const char* data, size_t size, EXONX_Model& model, QString& error);
