/*
 * Fills a modal list with firmware images for locales other than the tower's, and lets OK or
 * activating a line accept only when a line is selected. setItems fills the list widget and
 * m_offered together, so line n always shows m_offered[n], and selectedEntry maps the selected
 * line back to its entry.
 */
#include "SelectLanguageFrm.h"

#include "ISOLocale.h"
#include "UtilsGui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSelectLanguageForm::TSelectLanguageForm(QWidget* parent) : TBaseForm(parent)
{
    setObjectName(QStringLiteral("SelectLanguageForm"));
    setWindowTitle(tr("Select Language"));
    setModal(true);

    infoLabel = new QLabel(tr("Select the Language and Country combination you want to install.\n\n"
                              "Changing to a new locale may affect the language used by voice commands and, "
                              "for Torvik Tower, the text displayed on the  LCD."),
                           this);
    infoLabel->setObjectName(QStringLiteral("infoLabel"));
    infoLabel->setWordWrap(true);

    langListbox = new QListWidget(this);
    langListbox->setObjectName(QStringLiteral("langListbox"));
    langListbox->setSelectionMode(QAbstractItemView::SingleSelection);
    langListbox->setAccessibleName(tr("Language and country"));
    langListbox->setMinimumSize(320, 160);
    infoLabel->setBuddy(langListbox);

    // okCancelRow creates both buttons, fills okBttn and cancelBttn, and returns their row, which
    // is why the two pointers are used only after this call.
    QHBoxLayout* buttons = okCancelRow(this, okBttn, cancelBttn);
    okBttn->setAccessibleName(tr("OK"));
    cancelBttn->setAccessibleName(tr("Cancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(infoLabel);
    layout->addWidget(langListbox, 1);
    layout->addLayout(buttons);

    connect(okBttn, &QPushButton::clicked, this, &TSelectLanguageForm::okBttnClick);
    // A double click or Enter on a line chooses it.
    connect(langListbox, &QListWidget::itemActivated, this, &TSelectLanguageForm::okBttnClick);
    langListbox->setFocus();
}

void TSelectLanguageForm::setItems(const std::vector<TFirmwareUpdateFileDetails>& fileList,
                                   const QString& currentLocale)
{
    // Both are cleared together, so repeated calls neither pile up lines nor shift the
    // line-to-entry mapping.
    langListbox->clear();
    m_offered.clear();
    for (const TFirmwareUpdateFileDetails& entry : fileList) {
        // The comparison is exact string equality; only entries with the identical locale text are
        // left out.
        if (entry.locale == currentLocale)
            continue;
        m_offered.push_back(entry);
        // Each line shows the locale's display name followed by the short version in parentheses.
        langListbox->addItem(ISOLocale::localeDisplayName(entry.locale) + QStringLiteral("   (v") +
                             entry.version.toShortString() + QLatin1Char(')'));
    }
}

const TFirmwareUpdateFileDetails* TSelectLanguageForm::selectedEntry() const
{
    const QList<QListWidgetItem*> selected = langListbox->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const int row = langListbox->row(selected.first());
    // The bounds check returns nullptr for any line without a matching entry. The pointer refers
    // into m_offered and stays valid only until the next setItems.
    return row >= 0 && row < static_cast<int>(m_offered.size()) ? &m_offered[row] : nullptr;
}

void TSelectLanguageForm::okBttnClick()
{
    // The button and item activation share this check, so neither can accept without a selection.
    if (!selectedEntry()) {
        showErrorBox(tr("You must select a language/country combination from the list."));
        return;
    }
    accept();
}
