#include "TowerNotifications.h"

#include "TowerCommands.h"
#include "TowerText.h"

#include <QRegularExpression>

namespace {

bool isChannelName(const QString& upperName)
{
    static const QStringList names = {QStringLiteral("CHANAME"), QStringLiteral("CHBNAME"),
                                      QStringLiteral("CHCNAME"), QStringLiteral("CHDNAME"),
                                      QStringLiteral("CHENAME")};
    return names.contains(upperName);
}

} // namespace

QList<TTowerNotification> takeTowerNotifications(QString& buffer)
{
    // The name stops at a line end: with "[^=]+" alone, two notifications on consecutive lines
    // would be read as one whose name holds the line break.
    static const QRegularExpression pattern = towerPattern(QStringLiteral("^\\$([^=\\r\\n]+)(=(.+))?\\$$"));

    QList<TTowerNotification> found;
    QList<std::pair<qsizetype, qsizetype>> spans;
    QRegularExpressionMatchIterator it = pattern.globalMatch(buffer);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        TTowerNotification n;
        n.name = m.captured(1).toUpper();
        n.value = m.captured(3);
        n.number = isChannelName(n.name) ? -1 : towerWordValue(n.value, -1);
        found.append(n);
        spans.append({m.capturedStart(0), m.capturedLength(0)});
    }
    for (auto span = spans.crbegin(); span != spans.crend(); ++span)
        buffer.remove(span->first, span->second);
    return found;
}
