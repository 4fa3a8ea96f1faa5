/*
 * Window-dependent helpers: message boxes parented to the active window and titled with the
 * application display name, a non-blocking self-deleting error box, teardown of open popups and
 * dialogs, a standard OK/Cancel row, and error focusing across tab pages. System-wide hot keys go
 * through one installable backend pointer, the only state shared here: setHotKeyBackend sets it,
 * and registerHotKey and unregisterHotKey read it on each call. windowsAreUnseen lets the error
 * helpers also print to standard error on the offscreen or minimal platforms.
 */
#include "UtilsGui.h"

#include "Logger.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUrl>
#include <cstdio>

namespace {

// Not owned here; null until setHotKeyBackend is called, and the caller keeps the backend alive.
IHotKeyBackend* g_hotKeys = nullptr;

// May be null when no window is active, in which case the boxes below open without a parent.
QWidget* activeParent()
{
    return QApplication::activeWindow();
}

} // namespace

bool windowsAreUnseen()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void showErrorBox(const QString& text)
{
    // The stderr copy is in addition to the box, which is still shown modally.
    if (windowsAreUnseen())
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    QMessageBox::critical(activeParent(), QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

void showInfoBox(const QString& text)
{
    QMessageBox::information(activeParent(), QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

bool askYesNo(const QString& text)
{
    // No is the default button, so Enter without a choice returns false.
    return QMessageBox::question(activeParent(), QApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void openErrorBox(const QString& text, QWidget* owner)
{
    TLogger::error(text);
    if (windowsAreUnseen())
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // Parented to `owner` when given, else to the active window, which may be null.
    auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                                QMessageBox::Ok, owner ? owner : activeParent());
    box->setObjectName(QStringLiteral("ErrorBox"));
    box->setAccessibleName(QApplication::applicationDisplayName());
    box->setAccessibleDescription(text);
    // Deletes itself on close and show() returns at once, so the caller must not keep or delete
    // the pointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void closeOpenDialogs()
{
    // Stops when there is no popup or one refuses to close; the cap of 16 ends the loop if closing
    // keeps surfacing new popups.
    for (int i = 0; i < 16; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup || !popup->close())
            break;
    }
    // Rejecting one dialog may run code that deletes another.
    QList<QPointer<QDialog>> dialogs;
    // All visible dialogs are gathered before any is rejected, and QPointer nulls the ones deleted
    // meanwhile, so they are skipped.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
            dialogs << dialog;
    }
    for (const QPointer<QDialog>& dialog : std::as_const(dialogs)) {
        // Visibility is checked again because rejecting an earlier dialog may have hidden this
        // one.
        if (dialog && dialog->isVisible())
            dialog->reject();
    }
}

QHBoxLayout* okCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton(QDialog::tr("OK"), dialog);
    ok->setObjectName(QStringLiteral("OKBttn"));
    // The default button is pressed by Enter in the dialog.
    ok->setDefault(true);
    cancel = new QPushButton(QDialog::tr("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("CancelBttn"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void showErrorAtControl(const QString& text, QWidget* control)
{
    // The control's tab page (a page of a tab widget sits in the tab widget's internal stack),
    // at any depth. A control on a page that is not the current one is hidden with its page, so
    // whether it is shown is asked of the control below its page.
    QWidget* page = control;
    QTabWidget* tabs = nullptr;
    // Walks up the ancestors until it reaches a widget whose parent is a stack inside a tab widget
    // and which is one of that tab widget's pages; a null control skips the loop.
    for (; page && page->parentWidget(); page = page->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
        tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(page) >= 0)
            break;
        // Reset on each non-matching step, so when no tab page is found tabs ends up null.
        tabs = nullptr;
    }
    const bool shown =
        control && (tabs ? control->isVisibleTo(page) && tabs->isVisible() : control->isVisible());
    if (shown && control->isEnabled()) {
        if (tabs)
            tabs->setCurrentWidget(page);
        control->setFocus();
    }
    // The error box appears in every case, after any focus change.
    showErrorBox(text);
}

THotKeyNotifier* THotKeyNotifier::instance()
{
    // A function-local static, created on the first call and shared by every caller after that.
    static THotKeyNotifier notifier;
    return &notifier;
}

void setHotKeyBackend(IHotKeyBackend* backend)
{
    g_hotKeys = backend;
}

// A zero shortcut returns false without touching `id`; otherwise `id` is incremented even when no
// backend exists, so an `id` of 0 becomes 1 and grab receives 1.
bool registerHotKey(QWidget* window, int shortcut, int& id)
{
    if (shortcut == 0)
        return false;
    ++id;
    if (!g_hotKeys) {
        TLogger::info(QStringLiteral("System-wide hot keys are not available; not registered: ") +
                      QKeySequence(shortcut).toString());
        return false;
    }
    return g_hotKeys->grab(window, shortcut, id);
}

void unregisterHotKey(QWidget* window, int id)
{
    // An `id` of 0 means nothing was registered, so it is not released.
    if (id != 0 && g_hotKeys)
        g_hotKeys->release(window, id);
}

void openWithShell(const QString& target)
{
    // An existing path becomes a file URL; anything else is parsed as user-typed input by
    // QUrl::fromUserInput.
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    QDesktopServices::openUrl(url);
}

QWidget* findControlByName(QWidget* panel, const QString& name)
{
    if (!panel)
        return nullptr;
    // Direct children only, so controls nested inside a child container are not found.
    const auto children = panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : children)
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

bool loadPngResource(QLabel* image, const QString& resourceName)
{
    // A bare name such as "logo" becomes ":/images/logo.png", while a name starting with ':' is
    // used unchanged.
    const QString path = resourceName.startsWith(QLatin1Char(':'))
                             ? resourceName
                             : QStringLiteral(":/images/") + resourceName + QStringLiteral(".png");
    QPixmap pixmap;
    // On a null label or a failed load the label keeps its current pixmap.
    if (!image || !pixmap.load(path, "PNG"))
        return false;
    image->setPixmap(pixmap);
    return true;
}

void bringWindowForward(QWidget* window)
{
    if (!window)
        return;
    // Only the minimised bit is cleared, so other state bits such as maximised are kept.
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
