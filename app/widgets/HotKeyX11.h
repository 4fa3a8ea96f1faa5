#pragma once

#include "UtilsGui.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QPointer>

// System-wide hot keys on X11: the key is grabbed on the root window (also with Caps Lock and
// Num Lock on), and its presses are reported through THotKeyNotifier.
class TX11HotKeys : public IHotKeyBackend, public QAbstractNativeEventFilter
{
public:
    // Installs the backend when the program runs on X11; false (nothing installed) otherwise.
    static bool install();

    bool grab(QWidget* window, int shortcut, int id) override;
    void release(QWidget* window, int id) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab
    {
        QPointer<QWidget> window;
        int id;
        quint8 keycode;
        quint16 modifiers;
    };
    void ungrab(const Grab& g);

    QList<Grab> m_grabs;
};
