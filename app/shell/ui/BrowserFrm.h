#pragma once

#include "BrowserHistory.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

// "CM Firmware Update", the maintenance browser of manufacturing and debug mode: an address with
// the history of this run, "Go", and "Parvix" (the firmware utility). Pages open in the user's web
// browser; opening one counts as reaching it. A plain window, kept for the whole run and shown
// without blocking.
class TBrowserForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBrowserForm(QWidget* parent = nullptr);

    // The program's maintenance browser (made on first use), shown and brought to the front.
    static TBrowserForm* showShared(QWidget* parent);

    // Opens the trimmed address in the user's browser and records it as reached.
    void navigate(const QString& address);
    const TBrowserHistory& history() const { return m_history; }

    void GoBttnClick();
    void ParvixBttnClick();

    QComboBox* AddressBox = nullptr;
    QPushButton* GoBttn = nullptr;
    QPushButton* ParvixBttn = nullptr;
    QLabel* PageLabel = nullptr;

private:
    void navigationCompleted(const QString& address);

    TBrowserHistory m_history;
};
