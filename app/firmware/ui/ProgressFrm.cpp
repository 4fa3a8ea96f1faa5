/*
 * Keeps one shared "Please Wait" window behind a guarded static pointer, so open, setBar, setValue
 * and close act on whichever window is current and do nothing when there is none. open reuses the
 * window, or moves it to a new parent, and then resets the caption, the second line, the icon and
 * the bar scale. setBar picks a right shift that fits 64-bit totals into the bar's int range, and
 * setValue applies the same shift. close clears the pointer before hiding the window, so any later
 * call is ignored until the next open.
 */
#include "ProgressFrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>
#include <limits>

// QPointer becomes null if the window is destroyed, for example together with its parent, so the
// static calls then see no window instead of a dangling one.
QPointer<TProgressForm> TProgressForm::s_form;

TProgressForm::TProgressForm(QWidget* parent) : TBaseForm(parent)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(tr("Please Wait"));
    // Keeping only the title hint removes the close, minimise and maximise buttons; with reject
    // overridden, only the opener can close the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint); // no window buttons
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);

    iconImage = new QLabel(this);
    iconImage->setObjectName(QStringLiteral("iconImage"));
    iconImage->setFixedSize(64, 64);
    infoLabel = new QLabel(this);
    infoLabel->setObjectName(QStringLiteral("infoLabel"));
    infoLabel->setWordWrap(true);
    subInfoLabel = new QLabel(this);
    subInfoLabel->setObjectName(QStringLiteral("subInfoLabel"));
    QPalette grey = subInfoLabel->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    subInfoLabel->setPalette(grey);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setAccessibleName(tr("Progress"));
    progressBar->setMinimumWidth(300);

    auto* text = new QVBoxLayout;
    text->addWidget(infoLabel);
    text->addWidget(subInfoLabel);
    text->addWidget(progressBar);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(iconImage, 0, Qt::AlignTop);
    layout->addLayout(text);
}

void TProgressForm::setIcon(int iconIndex)
{
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxInformation, QStyle::SP_ArrowDown};
    // Index 0 is the information icon and 1 the down arrow; any other index returns early and
    // leaves the previous pixmap showing.
    if (iconIndex < 0 || iconIndex > 1)
        return;
    iconImage->setPixmap(style()->standardIcon(icons[iconIndex]).pixmap(64, 64));
    // Stores the shown index as a dynamic property so it can be read back from the widget.
    iconImage->setProperty("iconIndex", iconIndex);
}

void TProgressForm::open(QWidget* parent, const QString& caption, bool marquee, int iconIndex)
{
    if (!s_form)
        s_form = new TProgressForm(parent);
    else if (s_form->parentWidget() != parent)
        s_form->setParent(parent, s_form->windowFlags());
    TProgressForm* form = s_form;
    form->infoLabel->setText(caption);
    form->setAccessibleDescription(caption);
    form->subInfoLabel->clear();
    form->setIcon(iconIndex);
    // Resets the shift so a scale left by an earlier setBar does not shrink values on the new
    // 1..100 bar.
    form->m_shift = 0;
    if (marquee) {
        // A 0..0 range makes QProgressBar show its busy indicator instead of a value.
        form->progressBar->setRange(0, 0);
    } else {
        form->progressBar->setRange(1, 100);
        form->progressBar->setValue(1);
    }
    form->show();
}

void TProgressForm::setBar(qint64 maxValue)
{
    if (!s_form)
        return;
    // Example: maxValue 5,000,000,000 exceeds INT_MAX (2,147,483,647). A shift of 1 gives
    // 2,500,000,000, still too large, so the shift becomes 2 and the bar runs 0..1,250,000,000. A
    // negative maxValue leaves the shift at 0 and the range at 0..0.
    int shift = 0;
    while ((maxValue >> shift) > std::numeric_limits<int>::max())
        ++shift;
    s_form->m_shift = shift;
    s_form->progressBar->setRange(0, int(std::max<qint64>(maxValue >> shift, 0)));
    s_form->progressBar->setValue(0);
}

void TProgressForm::setValue(qint64 value)
{
    if (s_form)
        s_form->progressBar->setValue(
            int(std::min<qint64>(value >> s_form->m_shift, s_form->progressBar->maximum())));
}

void TProgressForm::close()
{
    if (!s_form)
        return;
    TProgressForm* form = s_form;
    // The pointer is cleared first, so calls made while the window hides already see no window.
    // deleteLater frees it only once control returns to the event loop.
    s_form = nullptr;
    form->hide();
    form->deleteLater();
}

TProgressForm* TProgressForm::current()
{
    return s_form;
}
