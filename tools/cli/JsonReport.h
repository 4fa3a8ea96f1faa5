#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTextStream>

// The one JSON document a command-line tool prints with --json, for configuration tools to read.
// Every document has "schema", "tool", "command", "exitCode" and "error"; the command's own
// fields are named up front and stay null until set, so each field is there whatever the outcome.
// The document is printed once, at the end of the run; messages still go to standard error.
class TJsonReport
{
public:
    // Raised when a field is removed or changes its meaning or type; adding fields keeps it.
    static constexpr int Schema = 1;

    TJsonReport(const QString& tool, const QString& command, const QStringList& fields);

    void set(const QString& field, const QJsonValue& value);
    // The run's failure: a stable code for scripts and the message shown on standard error.
    // The first one set is kept.
    void setError(const QString& code, const QString& message);
    bool hasError() const { return m_hasError; }

    // Writes the document, indented, with `exitCode`, to `out`.
    void print(QTextStream& out, int exitCode) const;

private:
    QJsonObject m_document;
    bool m_hasError = false;
};
