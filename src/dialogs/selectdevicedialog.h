#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QVBoxLayout;

// Lets the operator pick the board model by name.
class SelectDeviceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SelectDeviceDialog(QWidget *parent);

    // The name chosen with the last OK; empty before the first.
    QString lastSelectedName() const;

signals:
    void selectedDevice(QString);

public slots:
    void setList(QStringList list, int selectedIndex = 0);
    void setText(QString);
    void setTitle(QString);

private slots:
    void acceptedSlot();

private:
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *label = nullptr;
    QComboBox *comboBox = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    QString lastSelected;
};
