/*
 * Builds the `--json` document as one `QJsonObject`. The constructor seeds schema, tool, command
 * and a null error, plus each named field as null. `set()` overwrites any key, `setError()` fills
 * error only the first time, and `print()` adds exitCode to a copy and writes it indented.
 */
#include "JsonReport.h"

#include <QJsonDocument>

TJsonReport::TJsonReport(const QString& tool, const QString& command, const QStringList& fields)
{
    m_document.insert(QStringLiteral("schema"), Schema);
    m_document.insert(QStringLiteral("tool"), tool);
    m_document.insert(QStringLiteral("command"), command);
    m_document.insert(QStringLiteral("error"), QJsonValue::Null);
    for (const QString& field : fields)
        m_document.insert(field, QJsonValue::Null);
}

void TJsonReport::set(const QString& field, const QJsonValue& value)
{
    m_document.insert(field, value);
}

void TJsonReport::setError(const QString& code, const QString& message)
{
    if (m_hasError)
        return;
    m_hasError = true;
    m_document.insert(QStringLiteral("error"),
                      QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
}

void TJsonReport::print(QTextStream& out, int exitCode) const
{
    // Working on a copy keeps `print()` const and leaves exitCode out of the stored document.
    QJsonObject document = m_document;
    document.insert(QStringLiteral("exitCode"), exitCode);
    out << QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
    out.flush();
}
