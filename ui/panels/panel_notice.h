#pragma once

#include <QString>

class City;

// Tells the user why a panel action did nothing: "<action>: <why>" becomes the City's status line
// (shown in the view's data text) and a message.
void sayWhyNothingHappened(City* city, const QString& action, const QString& why);
