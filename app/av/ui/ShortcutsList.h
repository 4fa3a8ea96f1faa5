#pragma once

#include <QWidget>
#include <functional>

class QPushButton;
class QTreeWidget;
class VNMacroList;

// The "Shortcuts" list of the Control Editor: the global settings as name and value rows, with
// add (a new setting, removed again when its dialog is cancelled), edit (double click or Enter)
// and delete (at once, without asking).
class TShortcutsList : public QWidget
{
    Q_OBJECT
public:
    // `renamed` is told about every rename, after the list has made it.
    TShortcutsList(VNMacroList& settings, std::function<void(const QString&, const QString&)> renamed,
                   QWidget* parent = nullptr);

    // Fills the rows again, `select` (a name) selected.
    void refresh(const QString& select = QString());
    QString selectedName() const;

    void AddBttnClick();
    void DeleteBttnClick();
    // Opens the edit dialog on the selected setting; false when it was cancelled.
    bool editSelected();

    QTreeWidget* List = nullptr;
    QPushButton* AddBttn = nullptr;
    QPushButton* DeleteBttn = nullptr;

private:
    void updateButtons();

    VNMacroList& m_settings;
    std::function<void(const QString&, const QString&)> m_renamed;
};
