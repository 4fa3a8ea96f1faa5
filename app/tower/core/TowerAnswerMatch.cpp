/*
 * Finds where a command's answer sits in the receive buffer, according to the kind of its answer
 * rule. Every pattern hit is widened to whole lines, so the caller can cut the answer out together
 * with its line end.
 */
#include "TowerAnswerMatch.h"

#include "TowerSummary.h"
#include "TowerText.h"

namespace {

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

qsizetype lineStart(const QString& buffer, qsizetype pos)
{
    // Stops just after the previous CR or LF, or at 0 when the hit is on the first line.
    while (pos > 0 && !isLineEnd(buffer.at(pos - 1)))
        --pos;
    return pos;
}

// Just past the line end at or after `pos` (CR, LF or CR LF); the buffer's end when there is none.
qsizetype pastLineEnd(const QString& buffer, qsizetype pos)
{
    while (pos < buffer.size() && !isLineEnd(buffer.at(pos)))
        ++pos;
    if (pos == buffer.size())
        return pos;
    // CR LF counts as one line end: "5\r\nx" searched from 0 gives 3, not 2.
    if (buffer.at(pos) == QLatin1Char('\r') && pos + 1 < buffer.size() &&
        buffer.at(pos + 1) == QLatin1Char('\n'))
        return pos + 2;
    return pos + 1;
}

TTowerAnswerMatch lineAround(const QString& buffer, qsizetype from, qsizetype to, const QString& value)
{
    return {lineStart(buffer, from), pastLineEnd(buffer, to), value};
}

} // namespace

std::optional<TTowerAnswerMatch> findTowerAnswer(const TTowerAnswerRule& rule, const QString& buffer)
{
    switch (rule.kind) {
    case ETowerAnswerKind::None:
        return std::nullopt;
    case ETowerAnswerKind::AnyChunk:
        if (buffer.isEmpty())
            return std::nullopt;
        // The first line, or the whole buffer when no line end has arrived yet.
        return TTowerAnswerMatch{0, pastLineEnd(buffer, 0), QString()};
    case ETowerAnswerKind::Summary: {
        const qsizetype end = towerSummaryEnd(buffer);
        // A negative end is treated as not found yet.
        if (end < 0)
            return std::nullopt;
        return TTowerAnswerMatch{0, pastLineEnd(buffer, end), QString()};
    }
    case ETowerAnswerKind::SensoryFlags: {
        // The stalled states first: the general pattern reads only the digits 0 to 6.
        for (const char* stalled : {"8, Sensory stalled", "9, Sensory stalled"}) {
            const QString text = QLatin1String(stalled);
            const qsizetype at = buffer.indexOf(text, 0, Qt::CaseInsensitive);
            // The value is the state's leading digit, "8" or "9"; the search ignores case.
            if (at >= 0)
                return lineAround(buffer, at, at + text.size(), text.left(1));
        }
        const QRegularExpressionMatch m = rule.pattern.match(buffer);
        if (!m.hasMatch())
            return std::nullopt;
        // The captured digits go to towerWordValue with 0 as second argument, and the result is
        // stored as a decimal string.
        return lineAround(buffer, m.capturedStart(0), m.capturedEnd(0),
                          QString::number(towerWordValue(m.captured(1), 0)));
    }
    case ETowerAnswerKind::IntegerAnswer:
    case ETowerAnswerKind::TextAnswer: {
        // towerCompleteLines returns a prefix of the buffer, so the match positions still index
        // into the full buffer.
        const QRegularExpressionMatch m =
            rule.pattern.match(rule.needsLineEnd ? towerCompleteLines(buffer) : buffer);
        if (!m.hasMatch())
            return std::nullopt;
        return lineAround(buffer, m.capturedStart(0), m.capturedEnd(0), m.captured(1));
    }
    }
    // Reached only for a kind value outside the listed cases.
    return std::nullopt;
}
