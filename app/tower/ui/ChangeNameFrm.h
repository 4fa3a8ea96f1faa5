#pragma once

#include "BaseForm.h"
#include "SingleTowerListener.h"

class QLabel;
class QPushButton;
class TNameEdit;

// "Change Device Name": asks for a new tower name of 1 to 12 characters, shown with the number
// of characters left. Modal; ends itself when the tower goes away or a second one is attached.
class TChangeNameForm : public TBaseForm, public TSingleTowerListener
{
    Q_OBJECT
public:
    // The result when the tower was unplugged while the window was open.
    static constexpr int Aborted = 3;

    explicit TChangeNameForm(QWidget* parent = nullptr);
    ~TChangeNameForm() override;

    // The field's text, trimmed; writing puts the name into the field.
    QString towerName() const;
    void setTowerName(const QString& name);

    void OKBttnClick();

    QLabel* NameLabel = nullptr;
    TNameEdit* NameEdit = nullptr;
    QLabel* RemainingLabel = nullptr;
    QPushButton* OKBttn = nullptr;
    QPushButton* CancelBttn = nullptr;

    void leaveTower() override;
    void towerDisconnected() override;
    void towerDetailsChanged(const QStringList&) override {}

protected:
    void done(int result) override;

private:
    void NameEditChange();

    bool m_listening = false;
};
