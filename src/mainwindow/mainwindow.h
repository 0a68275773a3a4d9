#pragma once

#include <QMainWindow>

class AppSettings;

// Placeholder until the full window lands.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(AppSettings *appSettings, QWidget *parent = nullptr);
};
