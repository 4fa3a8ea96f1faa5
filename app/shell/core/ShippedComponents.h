#pragma once

#include <QList>
#include <QString>

// A component that the program or its recording module ships with or loads at run time, with
// its licence and where its source code is published.
struct TShippedComponent
{
    QString name;
    QString usedFor;
    QString licence;
    QString sourceAddress;
};

// Every such component, the program's first, then the recording module's.
const QList<TShippedComponent>& shippedComponents();
