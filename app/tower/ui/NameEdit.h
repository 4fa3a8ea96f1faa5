#pragma once

#include <QLineEdit>
#include <functional>

class QKeyEvent;

// The field for the name of the tower or of an audio device: at most 12 characters, and only the
// characters and control keys the tower takes (DeviceNameRules). A refused key is dropped; so are
// the refused characters of pasted or dropped text, the rest going in. With `beepOnRefusal` each
// drop sounds the standard beep.
class TNameEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TNameEdit(bool beepOnRefusal, QWidget* parent = nullptr);

    // Puts a name into the field as the program's own change: nothing refused is reported.
    void fill(const QString& text);

    // The beep of every name field; tests replace it to hear it.
    static std::function<void()>& beep();

signals:
    // A key or characters of an insertion were dropped.
    void refused();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void dropped();

    bool m_beep = false;
    bool m_filling = false;
};
