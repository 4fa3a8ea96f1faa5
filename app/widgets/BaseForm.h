#pragma once

#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QShowEvent>
#include <QWidget>
#include <functional>

namespace BaseFormBehaviour {
// Gives the window and every control with a font of its own the system's title font face
// (sizes are kept).
void applyTitleFont(QWidget* window);
// Moves the window onto the first monitor's work area when it lies on none.
void ensureOnScreen(QWidget* window);
// Runs `shown` once the window is on screen and the handler that showed it has returned.
void postShown(QWidget* window, std::function<void()> shown);
} // namespace BaseFormBehaviour

// What every window of the program shares: the system title font, a position kept on screen, and
// OnShown, which runs after the window has been shown and painted (posted, so after the code that
// showed it has returned). Base classes: TBaseForm (dialogs and tool windows) and TBaseMainWindow.
template <class Base> class TBaseFormOf : public Base
{
public:
    using Base::Base;

    std::function<void()> OnShown;

    void EnsureOnScreen() { BaseFormBehaviour::ensureOnScreen(this); }

protected:
    void showEvent(QShowEvent* event) override
    {
        Base::showEvent(event);
        if (event->spontaneous())
            return;
        if (!m_fontApplied) {
            m_fontApplied = true;
            BaseFormBehaviour::applyTitleFont(this);
        }
        EnsureOnScreen();
        BaseFormBehaviour::postShown(this, [this] {
            if (OnShown)
                OnShown();
        });
    }

private:
    bool m_fontApplied = false;
};

using TBaseForm = TBaseFormOf<QDialog>;
using TBaseMainWindow = TBaseFormOf<QMainWindow>;
