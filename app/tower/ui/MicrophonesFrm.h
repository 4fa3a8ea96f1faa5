#pragma once

#include "BaseForm.h"
#include "SingleTowerListener.h"

class QLabel;

// "Microphones": for each wireless microphone channel of the tower, whether it is active, the kind
// of microphone, its name, its battery level and, as a tooltip, its identity. It only shows what
// the tower manager knows and sends nothing. One window exists at a time (openShared); it frees
// itself when closed, and closes when the tower goes away or a second one is plugged in.
class TMicrophonesForm : public TBaseForm, private TSingleTowerListener
{
    Q_OBJECT
public:
    static constexpr int kChannelCount = 5;

    // Creates the window over `owner` the first time, shows it and brings it to the front.
    static void openShared(QWidget* owner = nullptr);
    // The open window, or null.
    static TMicrophonesForm* sharedInstance();

    ~TMicrophonesForm() override;

    // The panel of channel `number` (1 for A to 5 for E), found by its name "Mic<n>Panel"; its
    // picture, name and battery are the children named with "Icon", "Label" and "Battery" in
    // place of "Panel".
    QWidget* panel(int number) const;
    QLabel* panelPart(int number, const QString& part) const;

    // Fills the channels from the tower's properties; the panels are shown only when
    // `showPanels` is set.
    void refresh(bool showPanels);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    explicit TMicrophonesForm(QWidget* owner);

    void FormCreate();
    void FormShow();
    void FormClose();

    void leaveTower() override;
    void towerDetailsChanged(const QStringList& changedProperties) override;

    bool m_listening = false;
};
