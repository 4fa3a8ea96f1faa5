#pragma once

#include <QObject>
#include <QSignalBlocker>
#include <QString>

class QDialog;
class QHBoxLayout;
class QImage;
class QPushButton;
class QLabel;
class QWidget;

// Helpers that need windows; the window-free ones are in Utils.h.

// Modal message boxes, centred by the system.
void showErrorBox(const QString& text);
void showInfoBox(const QString& text);
// Yes/No confirmation; true only for Yes.
bool askYesNo(const QString& text);
// The error box without waiting for it: it opens over `owner` (or the active window) without
// blocking it and deletes itself when closed; the caller goes on at once. The message is also
// logged, and written to standard error where no window can be seen (offscreen).
void openErrorBox(const QString& text, QWidget* owner = nullptr);
// Whether windows are drawn where nobody can see them (the offscreen or minimal platform).
bool windowsAreUnseen();
// Closes every open dialog and message box as Cancel (or No) would, and any open menu: for an
// end that the system asks for. The code that opened a modal one goes on when its loop unwinds.
void closeOpenDialogs();
// A dialog's "OK" (the default button) and "Cancel" at the right of a row; Cancel rejects the
// dialog, OK is the caller's to connect.
QHBoxLayout* okCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);
// Shows a validation error for a control: if the control is visible (on its tab page, which need
// not be the current one) and enabled, its tab page becomes the current page and it gets the
// focus; then showErrorBox.
void showErrorAtControl(const QString& text, QWidget* control);

// Changes a control's state without running its handlers (its signals are blocked for the call
// and unblocked afterwards, also on failure). Use with any setter, e.g.
// setWithoutEvent(box, [&] { box->setChecked(true); });
template <class Control, class Setter> void setWithoutEvent(Control* control, Setter&& set)
{
    const QSignalBlocker blocker(control);
    set();
}

// System-wide hot keys. `shortcut` is a combined key and modifiers (QKeyCombination::toCombined);
// 0 means none. On registration `id` is first incremented; true when the key was registered.
class IHotKeyBackend
{
public:
    virtual ~IHotKeyBackend() = default;
    virtual bool grab(QWidget* window, int shortcut, int id) = 0;
    virtual void release(QWidget* window, int id) = 0;
};
// Reports presses of registered hot keys (window and id as given to registerHotKey).
class THotKeyNotifier : public QObject
{
    Q_OBJECT
public:
    static THotKeyNotifier* instance();
signals:
    void hotKeyPressed(QWidget* window, int id);
};
// Installs the platform's hot key facility; without one, registration logs and fails.
void setHotKeyBackend(IHotKeyBackend* backend);
bool registerHotKey(QWidget* window, int shortcut, int& id);
void unregisterHotKey(QWidget* window, int id);

// Asks the desktop to open a file, folder or address in its default application.
void openWithShell(const QString& target);
// First direct child of the panel whose object name equals `name` ignoring case.
QWidget* findControlByName(QWidget* panel, const QString& name);
// Loads a PNG from the program's resources (":/..." or a bare name under ":/images/") into a label.
bool loadPngResource(QLabel* image, const QString& resourceName);
// Restores a minimised window and brings it to the top and to the foreground.
void bringWindowForward(QWidget* window);
