/*
 * Grabs system-wide key combinations on the X server and reports their presses. install runs only
 * on an X11 connection; it registers one static backend as the hot-key backend and as a native
 * event filter. grab turns a Qt combination into a keysym, then into a keycode of the current
 * keyboard map, grabs it on the root window once per lock-key variant, and records it in m_grabs.
 * The filter matches key presses against m_grabs and emits hotKeyPressed. Without xcb headers,
 * every entry point does nothing and reports failure.
 */
#include "HotKeyX11.h"
#include "Logger.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QWidget>

#ifdef PODESKA_HAVE_XCB
#include <X11/keysym.h>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* connection()
{
    // The result is null before the application exists or when Qt is not on X11, which is what
    // install tests.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The X keysym of a Qt key, for the keys a shortcut is made of.
quint32 keysymOf(int key)
{
    // F-key keysyms are consecutive, so Key_F3 gives XK_F1 + 2. Letters map to lowercase keysyms:
    // Key_C gives XK_a + 2, which is XK_c.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + quint32(key - Qt::Key_F1);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + quint32(key - Qt::Key_A);
    // Other printable ASCII keys use the same value as their keysym, for example Key_1 (0x31)
    // gives keysym 0x31.
    if (key >= 0x20 && key <= 0x7e)
        return quint32(key);
    switch (key) {
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Tab:
        return XK_Tab;
    case Qt::Key_Backspace:
        return XK_BackSpace;
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Enter:
        return XK_KP_Enter;
    case Qt::Key_Insert:
        return XK_Insert;
    case Qt::Key_Delete:
        return XK_Delete;
    case Qt::Key_Pause:
        return XK_Pause;
    case Qt::Key_Print:
        return XK_Print;
    case Qt::Key_Home:
        return XK_Home;
    case Qt::Key_End:
        return XK_End;
    case Qt::Key_Left:
        return XK_Left;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Right:
        return XK_Right;
    case Qt::Key_Down:
        return XK_Down;
    case Qt::Key_PageUp:
        return XK_Page_Up;
    case Qt::Key_PageDown:
        return XK_Page_Down;
    default:
        // 0 means no keysym; grab then reports the key as unavailable.
        return 0;
    }
}

xcb_keycode_t keycodeOf(xcb_connection_t* c, quint32 keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    // The reply lists keysyms_per_keycode entries for each keycode, row by row, from min_keycode
    // on.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, quint8(count)), nullptr);
    if (!reply)
        return 0;
    xcb_keycode_t found = 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    // The first keycode holding the keysym in any column wins, and the outer loop stops once one
    // is found.
    for (int i = 0; i < count && !found; ++i)
        for (int j = 0; j < perCode; ++j)
            if (syms[i * perCode + j] == keysym) {
                found = xcb_keycode_t(setup->min_keycode + i);
                break;
            }
    // xcb replies are allocated for the caller, who must release them with free.
    std::free(reply);
    return found;
}

quint16 modifiersOf(Qt::KeyboardModifiers m)
{
    quint16 x = 0;
    if (m & Qt::ShiftModifier)
        x |= XCB_MOD_MASK_SHIFT;
    if (m & Qt::ControlModifier)
        x |= XCB_MOD_MASK_CONTROL;
    // Alt becomes Mod1 and Meta becomes Mod4.
    if (m & Qt::AltModifier)
        x |= XCB_MOD_MASK_1;
    if (m & Qt::MetaModifier)
        x |= XCB_MOD_MASK_4;
    return x;
}

// Caps Lock and Num Lock must not stop a hot key.
const quint16 kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// Only these bits are compared on a key press, so Lock, Num Lock and other bits in the event state
// are ignored.
const quint16 kRelevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

} // namespace

bool TX11HotKeys::install()
{
    if (!connection())
        return false;
    // A function-local static gives one backend that lives to program end; calling install again
    // registers the same object.
    static TX11HotKeys backend;
    setHotKeyBackend(&backend);
    qGuiApp->installNativeEventFilter(&backend);
    return true;
}

bool TX11HotKeys::grab(QWidget* window, int shortcut, int id)
{
    xcb_connection_t* c = connection();
    const QKeyCombination combo = QKeyCombination::fromCombined(shortcut);
    const quint32 keysym = keysymOf(int(combo.key()));
    const xcb_keycode_t code = c && keysym ? keycodeOf(c, keysym) : 0;
    const QString text = QKeySequence(combo).toString();
    if (!code) {
        TLogger::info(QStringLiteral("Hot key not available on this keyboard: ") + text);
        return false;
    }
    const Grab g{window, id, code, modifiersOf(combo.keyboardModifiers())};
    // X matches modifiers exactly, so the key is grabbed four times. Otherwise, with Caps Lock or
    // Num Lock on, presses would not be delivered.
    for (quint16 extra : kLockVariants) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(c, 1, rootWindow(c), quint16(g.modifiers | extra), code, XCB_GRAB_MODE_ASYNC,
                                 XCB_GRAB_MODE_ASYNC);
        // The checked request waits for the server's answer, so an error shows up here. All four
        // variants are then released, including any that were already granted.
        if (xcb_generic_error_t* err = xcb_request_check(c, cookie)) {
            std::free(err);
            ungrab(g);
            TLogger::info(QStringLiteral("Hot key already taken by another program: ") + text);
            return false;
        }
    }
    // A grab is recorded only after all four variants succeeded.
    m_grabs.append(g);
    return true;
}

void TX11HotKeys::ungrab(const Grab& g)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    for (quint16 extra : kLockVariants)
        xcb_ungrab_key(c, g.keycode, rootWindow(c), quint16(g.modifiers | extra));
    // The ungrab requests are unchecked and buffered; flushing sends them now.
    xcb_flush(c);
}

void TX11HotKeys::release(QWidget* window, int id)
{
    // The loop walks backwards so removeAt does not skip entries, and every matching grab is
    // released, duplicates included.
    for (qsizetype i = m_grabs.size() - 1; i >= 0; --i) {
        if (m_grabs[i].id == id && m_grabs[i].window == window) {
            ungrab(m_grabs[i]);
            m_grabs.removeAt(i);
        }
    }
}

bool TX11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks events sent by another client; masking it lets those
    // count as presses too.
    if ((ev->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    for (const Grab& g : std::as_const(m_grabs)) {
        // A grab whose window has been destroyed is skipped, because the QPointer is then null.
        // Returning true stops Qt from also handling the press.
        if (g.keycode == key->detail && (key->state & kRelevant) == g.modifiers && g.window) {
            emit THotKeyNotifier::instance()->hotKeyPressed(g.window, g.id);
            return true;
        }
    }
    return false;
}

#else // no xcb headers: hot keys stay unavailable

bool TX11HotKeys::install()
{
    return false;
}
bool TX11HotKeys::grab(QWidget*, int, int)
{
    return false;
}
void TX11HotKeys::release(QWidget*, int) {}
bool TX11HotKeys::nativeEventFilter(const QByteArray&, void*, qintptr*)
{
    return false;
}
void TX11HotKeys::ungrab(const Grab&) {}

#endif
