#pragma once

#include "BaseForm.h"
#include "TrelmTypes.h"

class QLineEdit;
class QPushButton;

// Asks for the recording's name before it starts. Its only way out with a name is
// "Start Recording"; it has no close box.
class TSetRecordingNameForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TSetRecordingNameForm(QWidget* parent = nullptr);

    // The capture type and save location decide which file would clash with the name.
    void setCaptureType(ETrelmCaptureType type) { m_captureType = type; }
    void setStorage(const QString& folder) { m_storage = folder; }
    void setProposedName(const QString& name);
    // The trimmed name accepted by "Start Recording".
    QString chosenName() const { return m_chosenName; }

    QLineEdit* RecordingNameEdit = nullptr;
    QPushButton* StartRecordingBttn = nullptr;

private:
    void StartRecordingBttnClick();

    ETrelmCaptureType m_captureType = cap_audioVideo;
    QString m_storage;
    QString m_chosenName;
};

// Shows the prompt for the options' last capture type and save location, filled with the
// rule's name for now. True with `name` (the typed name, "_" and the time stamp) after
// "Start Recording"; false when the window was closed any other way.
bool promptForRecordingName(ETrelmCaptureType captureType, QString& name, QWidget* parent = nullptr);
// While the prompt is open, the tower's voice record requests are ignored.
bool isRecordingNamePromptShowing();
