/*
 * Sets up a main window with its station and, on request, a virtual board, then acts on it as an
 * operator would and reads its console back. A test calls init(), then startBoard() if it needs a
 * port, then make() or showConnected(), and finally cleanup(). Most helpers work on the window
 * that make() created, so they need it to exist. The console readers go through shownConsole(),
 * which first lets queued lines appear.
 */
#include "mainwindowfixture.h"

#include "sessionfixture.h"

#include "config/command.h"
#include "controls/theme.h"
#include "mainwindow/mainwindow.h"
#include "controls/consolefeed.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "station/station.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

namespace {
const QString configFile = QStringLiteral("DDBconfig.xml");
} // namespace

bool MainWindowFixture::init(bool debug, TestSupport::SampleSafety safety)
{
    appSettings.store().clear();
    debugMode = debug;
    return copySampleConfig(safety);
}

void MainWindowFixture::cleanup()
{
    // The window goes before the station it was built on, and the board goes last, so its port
    // exists while the station is being destroyed. Members that a test never made are null, and
    // resetting them does nothing.
    win.reset();
    stationObject.reset();
    boardFixture.reset();
    QFile::remove(configFile);
}

void MainWindowFixture::report(const QString &code, quint16 raw)
{
    Command *command = device().commands.value(code);
    // A failed check returns from report() only; the calling test runs on with the failure
    // recorded.
    QVERIFY2(command, qPrintable(code));
    // The raw value is stored before the reading is built, because the reading also carries the
    // command's value().
    command->setRawValue(raw);
    emit session().reading(Reading{command->getCode(), raw, command->value(), QDateTime::currentDateTimeUtc()});
}

MainWindow &MainWindowFixture::make()
{
    // The new window is made before the old one goes, and the old station
    // goes after its window.
    auto station = std::make_unique<Station>(&appSettings);
    win.reset(new MainWindow(station.get()));
    stationObject = std::move(station);
    win->setFont(appFont);
    return *win;
}

bool MainWindowFixture::startBoard(const QString &profile)
{
    boardFixture = std::make_unique<BoardFixture>();
    if (!boardFixture->start(profile.isEmpty() ? QString() : profilePath(profile))) {
        qWarning("%s", qPrintable(boardFixture->errorString()));
        return false;
    }
    // The settings take the port only after a successful start; on failure they keep the port they
    // had.
    appSettings.setComPort(boardFixture->portName());
    return true;
}

QPlainTextEdit *MainWindowFixture::shownConsoleOf(QWidget &window)
{
    auto *console = TestSupport::child<QPlainTextEdit>(window, "comPortConsole");
    if (auto *feed = console->findChild<ConsoleFeed *>()) {
        // A timeout only warns: the caller then reads whatever lines the console shows by that
        // time.
        if (!QTest::qWaitFor([feed] { return feed->pendingLines() == 0; }, TestSupport::eventWaitMs))
            qWarning("the console did not show its lines within %d s", TestSupport::eventWaitMs / 1000);
    }
    return console;
}

QList<MainWindowFixture::ConsoleLine> MainWindowFixture::consoleLines()
{
    QList<ConsoleLine> lines;
    QPlainTextEdit *console = shownConsole();
    for (QTextBlock block = console->document()->begin(); block.isValid(); block = block.next()) {
        // Trimming also drops leading spaces, and blank blocks are skipped, so an index into the
        // result counts non-empty lines, not text blocks.
        const QString text = block.text().trimmed();
        if (text.isEmpty())
            continue;
        // The colour is that of the line's first fragment, so a line of mixed colours reports only
        // the first.
        lines.append({text, block.begin().fragment().charFormat().foreground().color()});
    }
    return lines;
}

QStringList MainWindowFixture::consoleTexts()
{
    QStringList texts;
    for (const ConsoleLine &line : consoleLines())
        texts << line.text;
    return texts;
}

int MainWindowFixture::consoleIndexOf(const QString &text, int from)
{
    // The console is read afresh on each call. To check order, pass the previous index plus one: a
    // line found at 2 is followed by a search from 3.
    return consoleTexts().indexOf(text, from);
}

int MainWindowFixture::consoleCount(const QString &text)
{
    return consoleTexts().count(text);
}

QColor MainWindowFixture::consoleColorOf(const QString &text)
{
    // With repeated texts the first line decides. If none matches, the result is an invalid
    // colour, which differs from every real one.
    for (const ConsoleLine &line : consoleLines()) {
        if (line.text == text)
            return line.color;
    }
    return QColor();
}

QStringList MainWindowFixture::consoleErrors()
{
    QStringList errors;
    for (const ConsoleLine &line : consoleLines()) {
        if (line.color == QColor(Qt::red))
            errors << line.text;
    }
    return errors;
}

QTextBlock MainWindowFixture::lastConsoleBlock()
{
    return shownConsole()->document()->lastBlock();
}

bool MainWindowFixture::showConnected()
{
    MainWindow &w = make();
    // The spy needs the new window's session, so it comes after make(), and it listens before the
    // click so that the pass that follows is caught.
    QSignalSpy pass(&session(), &DeviceSession::pollPassCompleted);
    if (!pass.isValid())
        return false;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w, TestSupport::eventWaitMs))
        return false;
    click("comPortConnectButton");
    return pass.wait(30000);
}

void MainWindowFixture::click(const char *buttonName)
{
    QTest::mouseClick(child<QPushButton>(buttonName), Qt::LeftButton);
}

AboutDialog *MainWindowFixture::openAbout()
{
    // trigger() runs directly connected slots before it returns, so the dialog can be read on the
    // next line.
    child<QAction>("actionAbout")->trigger();
    return MainWindowProbe::aboutDialog(*win);
}

void MainWindowFixture::typeRequest(const QString &text)
{
    auto *line = child<QLineEdit>("comPortConsoleTextEdit");
    // setText() replaces anything left in the line, so the request sent is exactly this text.
    line->setText(text);
    QTest::keyClick(line, Qt::Key_Return);
}

bool MainWindowFixture::copySampleConfig(TestSupport::SampleSafety safety)
{
    return TestSupport::writeSampleConfig(configFile, safety);
}

void MainWindowFixture::writeCommonConfig(const QList<quint32> &bauds, const QList<QPair<QString, QString>> &models)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config>\n");
    for (quint32 rate : bauds)
        xml += QStringLiteral("  <BaudRate value=\"%1\"/>\n").arg(rate);
    xml += QStringLiteral("  <CommonIDDevices>\n");
    for (const auto &model : models)
        xml += QStringLiteral("    <CIDD id=\"%1\">%2</CIDD>\n").arg(model.second, model.first);
    xml += QStringLiteral("  </CommonIDDevices>\n</Config>\n");
    QFile file(configFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(xml.toUtf8());
}

QString MainWindowFixture::profilePath(const QString &name)
{
    return SessionFixture::profilePath(name);
}
