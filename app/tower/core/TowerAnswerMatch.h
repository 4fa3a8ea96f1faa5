#pragma once

#include "TowerCommands.h"

#include <QString>
#include <optional>

// Where an answer rule finds its answer in the receive buffer.
struct TTowerAnswerMatch
{
    // The answer's text: from the start of its first line to just past the line end that closes
    // it (the end of the buffer when no line end follows).
    qsizetype start = 0;
    qsizetype end = 0;
    // The captured value: the number or text of an answer line, the sensory flags as a decimal
    // number; empty for a summary and for an answer that is any chunk.
    QString value;
};

// The first answer `rule` recognises in `buffer`, or nothing yet. A summary starts at the start of
// the buffer and ends with its end marker's line; an answer that is any chunk is the first line.
std::optional<TTowerAnswerMatch> findTowerAnswer(const TTowerAnswerRule& rule, const QString& buffer);
