#pragma once

#include "boardfixture.h"
#include "mainwindow/mainwindow.h"
#include "mainwindowprobe.h"
#include "station/station.h"
#include "messageboxsupport.h"
#include "testsupport.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QTextBlock>

#include <memory>

class DeviceSession;

// One main window for a test, with the virtual board when the test needs
// one, the settings store cleared around it and helpers for its console:
//
//     MainWindowFixture f;                      // a member of the test class
//     void init() { QVERIFY(f.init()); }        // sample DDBconfig.xml without <Safety>, -d
//     void cleanup() { f.cleanup(); }
//     ...
//     QVERIFY(f.startBoard());                  // the settings name its port
//     f.make().show();
//     f.click("comPortConnectButton");
//     QTRY_VERIFY(f.consoleTexts().contains("CONFIG: Config is loaded successful!"));
class MainWindowFixture
{
public:
    // A cleared settings store, the console shown or not (-d), and the
    // sample configuration in the working directory; without its <Safety>
    // elements unless a test of the supervisor keeps them.
    bool init(bool debug = true, TestSupport::SampleSafety safety = TestSupport::SampleSafety::Removed);
    // The window and then the board go; the configuration file too.
    void cleanup();

    // A main window on a new station on the shared settings, in the
    // program's font, as the program makes it; it takes the place of the
    // window made before, and its station of the one before.
    MainWindow &make();
    MainWindow &window() { return *win; }
    Station &station() { return *stationObject; }
    DeviceSession &session() { return MainWindowProbe::session(*win); }
    const device_t &device() { return MainWindowProbe::device(*win); }
    const QList<ParameterController *> &controllers() { return MainWindowProbe::controllers(*win); }
    QCheckBox *optionBox(int option) { return MainWindowProbe::optionBox(*win, option); }
    // A register's value as a reply applies it, without the board: the
    // register holds it and the session's reading reports it to every view.
    void report(const QString &code, quint16 raw);
    template<typename T>
    T *child(const char *name)
    {
        return TestSupport::child<T>(*win, name);
    }

    // A virtual board (a profile of the source tree, e.g. "tec-300"), whose
    // port the settings name.
    bool startBoard(const QString &profile = QString());
    BoardFixture &board() { return *boardFixture; }

    // The console: each line as shown (without its trailing line break or
    // CR), with its colour. The console shows new lines at its next update;
    // these read it once it has shown every line written so far.
    struct ConsoleLine
    {
        QString text;
        QColor color;
    };
    QList<ConsoleLine> consoleLines();
    QStringList consoleTexts();
    // Index of the first line equal to text at or after from; -1 if none.
    int consoleIndexOf(const QString &text, int from = 0);
    int consoleCount(const QString &text);
    QColor consoleColorOf(const QString &text);
    QStringList consoleErrors(); // the red lines
    QTextBlock lastConsoleBlock();
    QPlainTextEdit *shownConsole() { return shownConsoleOf(*win); }
    static QPlainTextEdit *shownConsoleOf(QWidget &window);

    // What the operator does: a click on a push button of the window, a
    // request typed into the console's command line and sent with Return.
    void click(const char *buttonName);
    // A new window shown, connected through its button, the model loaded and
    // one polling pass done, so that every form holds its values.
    bool showConnected();
    void typeRequest(const QString &text);
    // Help > About, as the operator opens it: the dialog is built then.
    AboutDialog *openAbout();

    // Files of the working directory.
    static bool copySampleConfig(TestSupport::SampleSafety safety = TestSupport::SampleSafety::Removed);
    // DDBconfig.xml with only the given baud rates and models (name, hex id).
    static void writeCommonConfig(const QList<quint32> &bauds, const QList<QPair<QString, QString>> &models = {});
    // A board profile of the source tree, e.g. "tec-300".
    static QString profilePath(const QString &name);

private:
    // Declared first: it outlives its window, as in the program.
    std::unique_ptr<Station> stationObject;
    QScopedPointer<MainWindow> win;
    std::unique_ptr<BoardFixture> boardFixture;
};
