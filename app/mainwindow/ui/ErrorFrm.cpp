/*
 * A stay-on-top error dialog with a critical icon, a centred wrapped message and two buttons; Show
 * fills in caption and text, runs it modally and reports Ignore or Retry.
 */
#include "ErrorFrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// CustomizeWindowHint with only the title hint leaves the title bar without its close and resize
// buttons.
TErrorForm::TErrorForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ErrorForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    MessageLabel = new QLabel(this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    MessageLabel->setAlignment(Qt::AlignCenter);
    MessageLabel->setWordWrap(true);
    // A minimum width of 360 keeps long messages wrapping into a readable block.
    MessageLabel->setMinimumWidth(360);
    QFont f = MessageLabel->font();
    f.setPixelSize(16);
    MessageLabel->setFont(f);
    row->addWidget(MessageLabel, 1);
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    IgnoreBttn = new QPushButton(tr("Ignore"), this);
    IgnoreBttn->setObjectName(QStringLiteral("IgnoreBttn"));
    RestartBttn = new QPushButton(tr("&Restart Device"), this);
    RestartBttn->setObjectName(QStringLiteral("RestartBttn"));
    buttons->addWidget(IgnoreBttn);
    buttons->addWidget(RestartBttn);
    column->addLayout(buttons);
    // Restart Device ends the dialog with Retry, Ignore with Ignore.
    connect(IgnoreBttn, &QPushButton::clicked, this, [this] { done(Ignore); });
    connect(RestartBttn, &QPushButton::clicked, this, [this] { done(Retry); });
}

TErrorForm::EResult TErrorForm::Show(const QString& caption, const QString& message)
{
    setWindowTitle(caption);
    QString text = message;
    // Windows line endings become single breaks, so texts written with \r\n show no extra blank
    // lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    MessageLabel->setText(text);
    // Closing the window any other way counts as Ignore.
    return exec() == Retry ? Retry : Ignore;
}
