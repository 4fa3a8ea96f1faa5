#pragma once

#include <QList>
#include <QString>

// Lines the tower sends on its own: "$NAME$" or "$NAME=value$", anywhere in the received text.
struct TTowerNotification
{
    QString name;  // upper case
    QString value; // empty when the line has none
    // The value as a number: -1 for the channel names ("CHANAME" to "CHENAME", whose digits are
    // text) and for values that are not a decimal number.
    qint32 number = -1;
};

// Finds every notification line in `buffer`, in order, and cuts them out of it.
QList<TTowerNotification> takeTowerNotifications(QString& buffer);
