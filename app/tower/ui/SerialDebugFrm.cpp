/*
 * Shows the tower's serial traffic in a read-only console and sends lines typed in the command
 * line. The constructor builds both widgets and registers the form as the comms module's console;
 * the destructor clears that registration. AddLine holds incoming pieces in saved_line until a
 * piece ends with a carriage return, then shows the whole line. An event filter on the command
 * line turns Enter into a send through CommandLineKeyDown.
 */
#include "SerialDebugFrm.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <exception>

TSerialDebugForm::TSerialDebugForm(TCommsModule* comms, QWidget* parent)
    : QWidget(parent, Qt::Window), m_comms(comms)
{
    setWindowTitle(tr("Velunor Podeska USB Serial Console"));
    resize(640, 420);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    ConsoleWindow = new QPlainTextEdit(this);
    ConsoleWindow->setObjectName(QStringLiteral("ConsoleWindow"));
    ConsoleWindow->setReadOnly(true);
    // Past this count the widget drops its oldest blocks.
    ConsoleWindow->setMaximumBlockCount(kMaxConsoleLines);
    ConsoleWindow->setLineWrapMode(QPlainTextEdit::NoWrap);
    ConsoleWindow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ConsoleWindow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ConsoleWindow->setFont(fixed);
    ConsoleWindow->setStyleSheet(
        QStringLiteral("QPlainTextEdit { color: white; background-color: #000080; }"));

    CommandLine = new QLineEdit(this);
    CommandLine->setObjectName(QStringLiteral("CommandLine"));
    CommandLine->setFont(fixed);
    CommandLine->setStyleSheet(QStringLiteral("QLineEdit { color: lime; background-color: black; }"));
    // Key presses on the command line reach eventFilter first, so Enter is handled before the line
    // edit sees it.
    CommandLine->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ConsoleWindow, 1);
    layout->addWidget(CommandLine);

    FormCreate();
    if (m_comms)
        m_comms->setConsole(this);
}

TSerialDebugForm::~TSerialDebugForm()
{
    if (m_comms)
        m_comms->setConsole(nullptr);
}

void TSerialDebugForm::FormCreate()
{
    saved_line.clear();
}

void TSerialDebugForm::AddLine(const QString& text)
{
    QString piece = text;
    // Line feeds are thrown away; only carriage returns end a line.
    piece.remove(QLatin1Char('\n'));
    if (piece.isEmpty())
        return;
    // A piece with no trailing carriage return is held: "AB" then "C\r" shows "ABC".
    if (!piece.endsWith(QLatin1Char('\r'))) {
        saved_line += piece;
        // Trimming from the front keeps the newest kMaxHeldLineChars characters.
        if (saved_line.size() > kMaxHeldLineChars)
            saved_line.remove(0, saved_line.size() - kMaxHeldLineChars);
        return;
    }
    // Removes the final carriage return; any others inside the piece, as in "A\rB\r", become line
    // breaks below.
    piece.chop(1);
    QString line = saved_line + piece;
    saved_line.clear();
    try {
        if (!line.isEmpty()) {
            ConsoleWindow->appendPlainText(line.replace(QLatin1Char('\r'), QLatin1Char('\n')));
            // Keeps the newest line in view.
            ConsoleWindow->verticalScrollBar()->setValue(ConsoleWindow->verticalScrollBar()->maximum());
        }
    } catch (const std::exception&) {
        qDebug("Exception in TSerialDebugForm.AddLine");
    }
}

bool TSerialDebugForm::CommandLineKeyDown(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    const QString command = CommandLine->text();
    // An empty line still consumes Enter but sends nothing.
    if (command.isEmpty())
        return true;
    if (m_comms)
        m_comms->sendString(command + QLatin1Char('\r'), 0);
    CommandLine->clear();
    return true;
}

bool TSerialDebugForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CommandLine && event->type() == QEvent::KeyPress)
        return CommandLineKeyDown(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

void TSerialDebugForm::showEvent(QShowEvent* event)
{
    // Opens centred on the main window the first time it is shown.
    if (!m_placed) {
        m_placed = true;
        // Centres on the parent's top-level window, or on the active window when there is no
        // parent, and never on itself.
        QWidget* anchor = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
        if (anchor && anchor != this)
            move(anchor->frameGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
}
