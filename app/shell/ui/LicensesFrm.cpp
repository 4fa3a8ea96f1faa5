/*
 * Builds the modal licences window from the list of shipped components. One HTML paragraph per
 * component gives its name, purpose, licence and a source-code link. This is shown in a read-only
 * text browser whose links open outside the program. "Close" accepts the dialog, and showModal
 * runs it on the stack until then.
 */
#include "LicensesFrm.h"

#include "ShippedComponents.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

TLicensesForm::TLicensesForm(QWidget* parent) : TBaseForm(parent)
{
    setObjectName(QStringLiteral("LicensesForm"));
    setWindowTitle(tr("Licenses"));
    setModal(true);

    QString html = QStringLiteral("<p>") +
                   tr("Velunor Podeska and its recording module use the following open-source components. "
                      "Each is used under its own licence; its source code can be obtained at the address "
                      "given.") +
                   QStringLiteral("</p>");
    // Each field is HTML-escaped, so a name or address containing "<" or "&" shows as text instead
    // of breaking the markup.
    for (const TShippedComponent& c : shippedComponents()) {
        // The source address fills both %6 places, so it is the link target and also its visible
        // text.
        html += QStringLiteral("<p><b>%1</b> \u2014 %2<br>%3: %4<br>%5: <a href=\"%6\">%6</a></p>")
                    .arg(c.name.toHtmlEscaped(), c.usedFor.toHtmlEscaped(), tr("Licence"),
                         c.licence.toHtmlEscaped(), tr("Source code"), c.sourceAddress.toHtmlEscaped());
    }
    NoticeText = new QTextBrowser(this);
    NoticeText->setObjectName(QStringLiteral("NoticeText"));
    NoticeText->setAccessibleName(tr("Open-source components and their licences"));
    // A click on a source link goes to the desktop's browser; the text browser itself never
    // follows it.
    NoticeText->setOpenExternalLinks(true);
    NoticeText->setHtml(html);
    NoticeText->setMinimumSize(520, 380);

    CloseBttn = new QPushButton(tr("Close"), this);
    CloseBttn->setObjectName(QStringLiteral("CloseBttn"));
    CloseBttn->setAccessibleName(tr("Close"));
    CloseBttn->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(CloseBttn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NoticeText);
    layout->addLayout(row);

    connect(CloseBttn, &QPushButton::clicked, this, &QDialog::accept);
    CloseBttn->setFocus();
}

void TLicensesForm::showModal(QWidget* parent)
{
    TLicensesForm form(parent);
    form.exec();
}
