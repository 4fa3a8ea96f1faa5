/*
 * Shows one background task as a fixed-height frame: a title, a progress bar with a stop button to
 * its right, and a detail line. The child widgets are placed by hand in layOut on every resize
 * instead of by a layout. updateFromCapture stores the task's id and file name and copies the
 * texts and enabled states from activityItemView into the child widgets. A click on stop posts a
 * queued call to the object given to setToNotifyOnClick, and that call emits stopRequested.
 */
#include "ActivityItem.h"

#include "CaptureActivity.h"
#include "Logger.h"

#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QToolButton>

namespace {
constexpr int kMargin = 8;
constexpr int kRowGap = 4;
constexpr int kStopWidth = 24;
constexpr int kBarHeight = 16;
} // namespace

TActivityItem::TActivityItem(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("ActivityItem"));
    setFrameShape(QFrame::StyledPanel);
    title = new QLabel(this);
    title->setObjectName(QStringLiteral("title"));
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setRange(0, 100);
    progress->setTextVisible(false);
    detail = new QLabel(this);
    detail->setObjectName(QStringLiteral("detail"));
    detail->setEnabled(false); // drawn in the disabled style
    stopBttn = new QToolButton(this);
    stopBttn->setObjectName(QStringLiteral("stopBttn"));
    stopBttn->setToolTip(tr("Stop"));
    stopBttn->setAutoRaise(true);
    connect(stopBttn, &QToolButton::clicked, this, &TActivityItem::stopButtonClick);
    // The height is fixed once, from the font at construction time.
    setFixedHeight(preferredHeight());
}

void TActivityItem::setStopPicture(const QIcon& icon)
{
    stopBttn->setIcon(icon);
}

int TActivityItem::preferredHeight() const
{
    const int text = fontMetrics().height();
    // Example: with a font height of 16, the height is 8 + 16 + 4 + 16 + 4 + 16 + 8 = 72.
    return kMargin + text + kRowGap + kBarHeight + kRowGap + text + kMargin;
}

void TActivityItem::updateFromCapture(const TTrelmTask& task)
{
    fId = task.id;
    fFileName = captureFileNamePart(task.outputPath);
    const TActivityItemView v = activityItemView(task);
    title->setText(v.title);
    detail->setText(v.detail);
    progress->setValue(v.progress);
    progress->setEnabled(v.progressEnabled);
    stopBttn->setEnabled(v.stopEnabled);
}

void TActivityItem::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layOut();
}

void TActivityItem::layOut()
{
    const int text = fontMetrics().height();
    const int w = width();
    title->setGeometry(kMargin, kMargin, w - 2 * kMargin, text);
    const int barTop = kMargin + text + kRowGap;
    // Example: when w is 300, the bar spans x 8 to 260 and the button spans 264 to 288, which
    // leaves 12 px on the right. The width is clamped so that a narrow item never gets a negative
    // bar width.
    progress->setGeometry(kMargin, barTop, std::max(0, w - 48), kBarHeight);
    // The 24 px button is centred on the 16 px bar: (16 - 24) / 2 = -4, so it reaches 4 px above
    // and below the bar.
    stopBttn->setGeometry(kMargin + progress->width() + kMargin / 2, barTop + (kBarHeight - kStopWidth) / 2,
                          kStopWidth, kStopWidth);
    detail->setGeometry(kMargin, barTop + kBarHeight + kRowGap, w - 2 * kMargin, text);
}

void TActivityItem::stopButtonClick()
{
    QObject* target = fToNotifyOnClick;
    // The QPointer guards against the item being destroyed before the queued call runs. In that
    // case the lambda does nothing.
    QPointer<TActivityItem> self(this);
    // The lambda runs later in the event loop of target's thread, so stopRequested is emitted
    // after this click handler has returned. posted is false when no target is set or the target
    // is gone.
    const bool posted = target && QMetaObject::invokeMethod(
                                      target,
                                      [self, this] {
                                          if (self)
                                              emit stopRequested(this);
                                      },
                                      Qt::QueuedConnection);
    if (!posted)
        TLogger::debug(GeneralLogging,
                       QStringLiteral("*** Error posting message in TActivityItem.stopButtonClick = ") +
                           QString::number(errno) + QStringLiteral(" ***"));
}
