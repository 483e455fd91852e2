#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "camera.h"

class CamBox;

// The key cameras of the camera path: the camera files of the folder "cambox/" in the working
// directory, played in the order of their names. The view adds them as numbered files
// (key_0001.ini, key_0002.ini, ...).

// The folder the camera path is read from.
QString cameraKeyFolder();

// The names of the files the camera path loads, in playing order (every file of the folder, sorted by
// name; sub-folders are not keys). Empty when the folder does not exist.
QStringList cameraKeyFiles();

// The name of the next numbered key after the given names: one past the highest numbered key
// ("key_" and four or more digits, ".ini"), key_0001.ini when there is none.
QString nextCameraKeyName(const QStringList& names);

// Writes the camera as the next numbered key (the folder is made when missing). The path written, or
// an empty string with `error` saying why nothing was written.
QString addCameraKey(const sg::Camera& camera, QString* error);

// Removes every key file of the folder; the number removed. `failed` counts the files that could not
// be removed.
int clearCameraKeys(int* failed);

// The eye travel per frame at which a path through these keys flies its legs in kFramesPerLeg frames
// on average; 0 when the eyes do not move.
constexpr int kFramesPerLeg = 90;
float flightSpeed(const std::vector<sg::Camera>& keys);

// The cameras a built path produces from its first frame to its end (f + 1 for a leg of f frames),
// and how many of them it has produced so far.
int pathCameraCount(const CamBox& path);
int pathCamerasDone(const CamBox& path);
