/*
 * Builds a small modal dialog in code, with a label, a list of names, OK and Cancel, and reports
 * the name chosen. The owner fills it with setList and may reword it. OK leads through accept to
 * acceptedSlot, which stores the name and then emits it; Cancel goes through reject and leaves the
 * stored name as it was.
 */
#include "dialogs/selectdevicedialog.h"

#include "controls/themesheets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

SelectDeviceDialog::SelectDeviceDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectDeviceDialog"));
    resize(280, 110);
    setModal(true);
    setStyleSheet(Theme::styleSheet(QStringLiteral("selectDeviceDialog")));

    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(Theme::styleSheet(QStringLiteral("selectDeviceLabel")));
    verticalLayout->addWidget(label);

    comboBox = new QComboBox(this);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    verticalLayout->addWidget(comboBox);

    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setMinimumSize(258, 26);
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    verticalLayout->addWidget(buttonBox);

    // The owner replaces these with its own wording.
    setWindowTitle(tr("Dialog"));
    label->setText(tr("Select device"));

    connect(buttonBox, &QDialogButtonBox::accepted, this, &SelectDeviceDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &SelectDeviceDialog::reject);
    // Tied to the dialog's own accepted signal, not the button's, so the name is stored however
    // accept is reached.
    connect(this, &SelectDeviceDialog::accepted, this, &SelectDeviceDialog::acceptedSlot);
}

QString SelectDeviceDialog::lastSelectedName() const
{
    return lastSelected;
}

void SelectDeviceDialog::setList(QStringList list, int selectedIndex)
{
    // Without this, a second call would add its names after the old ones.
    comboBox->clear();
    comboBox->addItems(list);
    // A negative index leaves no entry current; one past the end keeps the
    // first name that filling made current.
    if (selectedIndex < comboBox->count())
        comboBox->setCurrentIndex(selectedIndex < 0 ? -1 : selectedIndex);
}

void SelectDeviceDialog::setText(QString text)
{
    label->setText(text);
}

void SelectDeviceDialog::setTitle(QString title)
{
    setWindowTitle(title);
}

void SelectDeviceDialog::acceptedSlot()
{
    // With no entry current, as after a negative index, this stores and sends an empty name.
    lastSelected = comboBox->currentText();
    emit selectedDevice(lastSelected);
}
