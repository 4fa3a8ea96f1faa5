#pragma once

#include <QProgressBar>
#include <optional>

// A small horizontal meter of the recording input's loudness, from -60 dB (empty) to 0 dB (full).
// Screen readers get its name "Input level" and the reading ("-23 dB", or "No reading").
class TLevelMeter : public QProgressBar
{
    Q_OBJECT
public:
    explicit TLevelMeter(QWidget* parent = nullptr);
    void setLevel(std::optional<int> levelDb);
    std::optional<int> level() const { return m_level; }

private:
    std::optional<int> m_level;
};
