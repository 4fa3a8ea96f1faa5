#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

// Answers modal windows for a test: each time a new modal window is on top, the next step runs
// with it. A message box without a step left is answered with its default and its text kept.
// A modal window already on top when the driver starts is not new: a step meant for the next
// window must not go to it when it comes back on top between two windows the test opens.
class ModalDriver
{
public:
    using Step = std::function<void(QWidget* modal)>;

    ModalDriver()
    {
        if (QWidget* modal = QApplication::activeModalWidget())
            m_seen << QPointer<QWidget>(modal);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(10);
    }
    void then(Step step) { m_steps.push_back(std::move(step)); }
    // A message box answered with `button`, its text kept.
    void answer(QMessageBox::StandardButton button)
    {
        then([this, button](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                messages << box->text();
                press(box, button);
            }
        });
    }
    bool done() const { return m_steps.empty(); }

    QStringList messages;
    QStringList titles;

private:
    // The box's own button, so that the box reports it as the one clicked.
    static void press(QMessageBox* box, QMessageBox::StandardButton button)
    {
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->done(button);
    }
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        m_seen.removeAll(QPointer<QWidget>());
        if (!modal || m_seen.contains(QPointer<QWidget>(modal)))
            return;
        m_seen << QPointer<QWidget>(modal);
        titles << modal->windowTitle();
        if (!m_steps.empty()) {
            Step step = std::move(m_steps.front());
            m_steps.erase(m_steps.begin());
            // The modal window's own event loop runs the step, after its show has completed.
            QTimer::singleShot(0, modal, [step, modal] { step(modal); });
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            press(box, box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::Ok);
        }
    }

    QTimer m_timer;
    std::vector<Step> m_steps;
    // Windows already handled; one that is on top again after a message box is not new.
    QList<QPointer<QWidget>> m_seen;
};
