#pragma once

#include "boardfixture.h"
#include "mainwindow/mainwindow.h"
#include "testsupport.h"

#include <QColor>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTextBlock>

// Helpers for tests of the connection flow and the polling against the
// virtual board: the sample configuration, the console's lines, the
// operator's clicks and typed requests.
namespace ConnectionSupport {

// Copies the sample DDBconfig.xml of the source tree into the working
// directory (replacing any other).
inline bool copySampleConfig()
{
    const QString target = QStringLiteral("DDBconfig.xml");
    QFile::remove(target);
    return QFile::copy(TestSupport::sourceDir() + QStringLiteral("/DDBconfig.xml"), target);
}

// A board profile of the source tree, e.g. "tec-300".
inline QString profilePath(const QString &name)
{
    return TestSupport::sourceDir() + QStringLiteral("/profiles/") + name + QStringLiteral(".json");
}

struct ConsoleLine
{
    QString text; // as shown, without the trailing line break or CR
    QColor color;
};

inline QList<ConsoleLine> consoleLines(MainWindow &window)
{
    QList<ConsoleLine> lines;
    auto *console = window.findChild<QPlainTextEdit *>(QStringLiteral("comPortConsole"));
    if (!console)
        return lines;
    for (QTextBlock block = console->document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text().trimmed();
        if (text.isEmpty())
            continue;
        lines.append({text, block.begin().fragment().charFormat().foreground().color()});
    }
    return lines;
}

inline QStringList consoleTexts(MainWindow &window)
{
    QStringList texts;
    for (const ConsoleLine &line : consoleLines(window))
        texts << line.text;
    return texts;
}

// Index of the first console line equal to text at or after from; -1 if none.
inline int consoleIndexOf(MainWindow &window, const QString &text, int from = 0)
{
    return consoleTexts(window).indexOf(text, from);
}

inline QColor consoleColorOf(MainWindow &window, const QString &text)
{
    for (const ConsoleLine &line : consoleLines(window)) {
        if (line.text == text)
            return line.color;
    }
    return QColor();
}

using TestSupport::child;

// A click on a push button of the window, as the operator makes it.
inline void click(MainWindow &window, const char *buttonName)
{
    if (auto *button = child<QPushButton>(window, buttonName))
        QTest::mouseClick(button, Qt::LeftButton);
}

// A request typed into the console's command line and sent with Return.
inline void typeRequest(MainWindow &window, const QString &text)
{
    auto *line = child<QLineEdit>(window, "comPortConsoleTextEdit");
    if (!line)
        return;
    line->setText(text);
    QTest::keyClick(line, Qt::Key_Return);
}

// The read requests (J...) among texts, in order.
inline QStringList readRequests(const QStringList &texts)
{
    QStringList reads;
    for (const QString &text : texts) {
        if (text.startsWith(QLatin1Char('J')))
            reads << text;
    }
    return reads;
}

} // namespace ConnectionSupport
