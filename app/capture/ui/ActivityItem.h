#pragma once

#include "TrelmTypes.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QProgressBar;
class QToolButton;

// One entry of the activity window: title, progress bar with a stop button on its right, and
// a detail line. Its stop button posts a stop request to the window it was told to notify.
class TActivityItem : public QFrame
{
    Q_OBJECT
public:
    explicit TActivityItem(QWidget* parent = nullptr);

    void updateFromCapture(const TTrelmTask& task);
    void setStopPicture(const QIcon& icon);

    QString id() const { return fId; }
    QString fileName() const { return fFileName; }
    bool inUse() const { return fInUse; }
    void setInUse(bool inUse) { fInUse = inUse; }
    QObject* toNotifyOnClick() const { return fToNotifyOnClick; }
    void setToNotifyOnClick(QObject* target) { fToNotifyOnClick = target; }

    // Height of an entry laid out for the current font.
    int preferredHeight() const;

    QLabel* title = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* detail = nullptr;
    QToolButton* stopBttn = nullptr;

signals:
    // Delivered to the window through a posted call (see stopButtonClick).
    void stopRequested(TActivityItem* item);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void stopButtonClick();
    void layOut();

    QString fId;
    QString fFileName;
    bool fInUse = false;
    QPointer<QObject> fToNotifyOnClick;
};
