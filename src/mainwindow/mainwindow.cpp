#include "mainwindow/mainwindow.h"

#include "app/globals.h"

MainWindow::MainWindow(AppSettings *, QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(windowTitleText);
    resize(689, 453);
}
