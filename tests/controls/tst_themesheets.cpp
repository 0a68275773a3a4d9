/*
 * Checks the Theme functions that find style sheets by section name, put them on widgets, share
 * one window icon and choose the application font. Lookup is first tested against literal pieces
 * of the sheets; after that, styleSheet itself supplies the expected value for what the apply
 * functions leave on a widget. The last test reads the global appFont after installApplicationFont
 * was given a missing file.
 */
#include "controls/theme.h"
#include "controls/themesheets.h"

#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QtTest>

class tst_ThemeSheets : public QObject
{
    Q_OBJECT

private slots:
    void sectionsOfTheProgram_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("part");
        QTest::newRow("main window") << "MainWindow" << "QMenu::item:selected";
        QTest::newRow("a child of it") << "MainWindow#laserButton" << "background-color: rgb(189,1,2);";
        QTest::newRow("last section") << "updateQuestion" << "QMessageBox";
        QTest::newRow("one-line section") << "checkBox" << "border: none;";
        // The %1 is still there, so styleSheet hands a placeholder on unfilled.
        QTest::newRow("led") << "led" << "border-top: 2px solid %1;";
        QTest::newRow("dialog") << "CalibrateDialog" << "width: 50px;";
        QTest::newRow("parameter form") << "parambigwidget#valueSlider" << "QSlider::handle:vertical";
    }
    void sectionsOfTheProgram()
    {
        QFETCH(QString, name);
        QFETCH(QString, part);
        const QString sheet = Theme::styleSheet(name);
        QVERIFY2(sheet.contains(part), qPrintable(sheet));
        // A section ends where the next begins.
        QVERIFY(!sheet.contains(QStringLiteral("/* @")));
        // Blank space around a section in the source text is not part of the sheet.
        QCOMPARE(sheet, sheet.trimmed());
    }

    // A name that leads nowhere gives an empty string, not an error or the sheet of another
    // section.
    void sectionsShared()
    {
        // One section under several names.
        QCOMPARE(Theme::styleSheet(QStringLiteral("MainWindow#laserButton")),
                 Theme::styleSheet(QStringLiteral("MainWindow#tecButton")));
        QCOMPARE(Theme::styleSheet(QStringLiteral("ChangeLimitsDialog#valueSpinBox")),
                 Theme::styleSheet(QStringLiteral("CalibrateDialog#valueDoubleSpinBox")));
        QVERIFY(Theme::styleSheet(QStringLiteral("noSuchSection")).isEmpty());
    }

    void childrenGetTheirSections()
    {
        QDialog dialog;
        // The section name is made of the object names of dialog and child joined by "#", here
        // "CalibrateDialog#valueSlider". The names therefore have to be set before the sheets are
        // applied.
        dialog.setObjectName(QStringLiteral("CalibrateDialog"));
        auto *slider = new QSlider(&dialog);
        slider->setObjectName(QStringLiteral("valueSlider"));
        auto *label = new QLabel(&dialog);
        label->setObjectName(QStringLiteral("titleLabel"));
        // This colour would be lost if the empty result for a name without a section were assigned
        // all the same.
        label->setStyleSheet(QStringLiteral("color: red;"));
        Theme::applyChildStyleSheets(&dialog);
        QCOMPARE(slider->styleSheet(), Theme::styleSheet(QStringLiteral("CalibrateDialog#valueSlider")));
        // Without this check the comparison above would also hold with two empty sheets.
        QVERIFY(!slider->styleSheet().isEmpty());
        // A widget without a section keeps what it has.
        QCOMPARE(label->styleSheet(), QStringLiteral("color: red;"));
    }

    void loadedFormsAreNamedByTheirFile()
    {
        // Forms loaded whole share their object name; the file tells them apart.
        QWidget form;
        form.setObjectName(QStringLiteral("parameterForm"));
        auto *title = new QLabel(&form);
        title->setObjectName(QStringLiteral("titleLabel"));
        // The prefix given here replaces the form's object name: the label gets
        // "parambigwidget#titleLabel", not "parameterForm#titleLabel". The form itself is given
        // the sheet named by the bare prefix.
        Theme::applyFormStyleSheets(&form, QStringLiteral("parambigwidget"));
        QCOMPARE(form.styleSheet(), Theme::styleSheet(QStringLiteral("parambigwidget")));
        QCOMPARE(title->styleSheet(), Theme::styleSheet(QStringLiteral("parambigwidget#titleLabel")));
        QVERIFY(!title->styleSheet().isEmpty());
    }

    void oneDecodedWindowIconForEveryWindow()
    {
        const QIcon first = Theme::windowIcon();
        // Every size a title bar or task list asks for, none of them the
        // large logo; a missing file would leave its size out.
        const QList<QSize> sizes{QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64), QSize(128, 128), QSize(256, 256)};
        // The list is compared in order too, from the smallest size to the largest.
        QCOMPARE(first.availableSizes(), sizes);
        QCOMPARE(first.pixmap(QSize(32, 32)).size(), QSize(32, 32));
        // The same decoded picture, not a new decoding of the file.
        QCOMPARE(Theme::windowIcon().cacheKey(), first.cacheKey());
        QWidget window;
        window.setWindowIcon(Theme::windowIcon());
        // Copies of a QIcon keep its cache key as long as none is changed, so an equal key shows
        // that the window shares the icon's data.
        QCOMPARE(window.windowIcon().cacheKey(), first.cacheKey());
    }

    void withoutTheEmbeddedFontTheConsoleIsFixedPitch()
    {
        // As in a build without the fetched font.
        QVERIFY(!Theme::installApplicationFont(QStringLiteral(":/font/no-such-font.ttf")));
        QPlainTextEdit console;
        // Only the family name is passed on, so a style hint set in appFont would not help the
        // console; the family by itself has to lead to a fixed-pitch font.
        console.setFont(QFont(appFont.family(), 10));
        // QFontInfo describes the font really found on the system, while QFont would only repeat
        // what was asked for.
        QVERIFY2(QFontInfo(console.font()).fixedPitch(), qPrintable(QFontInfo(console.font()).family()));
        QVERIFY(QFontInfo(appFont).fixedPitch());
    }
};

QTEST_MAIN(tst_ThemeSheets)
#include "tst_themesheets.moc"
