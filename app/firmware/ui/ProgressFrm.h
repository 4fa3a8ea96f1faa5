#pragma once

#include "BaseForm.h"

#include <QPointer>

class QLabel;
class QProgressBar;

// "Please Wait": a message, a second grey line, an icon and a progress bar, shown without blocking
// while the program works (a firmware download, say). One shared window, used through the
// class-level operations.
class TProgressForm : public TBaseForm
{
    Q_OBJECT
public:
    // Makes the window if needed, as a window of `parent`, and shows it: `caption` as the message,
    // the second line empty, icon 0 or 1 (other indexes keep the icon), the bar busy when
    // `marquee`, else at 1 of 1..100.
    static void open(QWidget* parent, const QString& caption, bool marquee, int iconIndex);
    // The bar from 0 to `maxValue`, at 0.
    static void setBar(qint64 maxValue);
    static void setValue(qint64 value);
    // Closes and frees the window.
    static void close();
    // The window while it is open; for tests.
    static TProgressForm* current();

    QLabel* infoLabel = nullptr;
    QLabel* subInfoLabel = nullptr;
    QLabel* iconImage = nullptr;
    QProgressBar* progressBar = nullptr;

protected:
    void reject() override {} // Escape does not close it; its opener does

private:
    explicit TProgressForm(QWidget* parent);
    void setIcon(int iconIndex);

    // Large values are scaled down to the bar's int range.
    int m_shift = 0;
    static QPointer<TProgressForm> s_form;
};
