/*
 * Sets the City's status text, when there is a City, and posts an information message; both read
 * "<action>: <why>".
 */
#include "panel_notice.h"

#include "city.h"
#include "message_sink.h"

void sayWhyNothingHappened(City* city, const QString& action, const QString& why) {
    const QString text = action + QStringLiteral(": ") + why;
    if (city) city->_status_text = text;
    postMessage(MessageLevel::Information, action, text);
}
