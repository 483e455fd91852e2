#pragma once

#include <QImage>
#include <QString>

// Writes the images it is given as numbered PNG files: 0000000.png, 0000001.png, ...
class FrameRecorder {
public:
    FrameRecorder();

    // Saves the image as the next numbered file of the folder (created when missing) and counts it,
    // saved or not. Nothing is reported when saving fails; the result tells whether it was saved.
    bool saveFrame(QImage image);

    // The folder an empty folder stands for: "frames" in the working directory.
    static QString defaultFolder();
    // The file name of a frame number.
    static QString frameName(int counter);

    int counter = 0;
    QString folder;
};
