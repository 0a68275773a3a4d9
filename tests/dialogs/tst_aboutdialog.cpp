/*
 * Operates AboutDialog as a user would, through child widgets found by object name, and counts its
 * signals with QSignalSpy. Whether an update is offered depends on the global updateLink at the
 * time the dialog is built, so a test sets it first and constructs the dialog afterwards. The last
 * test types keys into the dialog and counts how often it asks for the console to be shown.
 */
#include "update/updateinfo.h"
#include "dialogs/aboutdialog.h"
#include "testsupport.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using TestSupport::child;

class tst_AboutDialog : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this after each test function and each data row, even a failed one, so a link
    // left set cannot change the next dialog's text.
    void cleanup() { updateLink.clear(); }

    void aboutDialogWithoutUpdate()
    {
        AboutDialog dialog(nullptr);
        QSignalSpy update(&dialog, &AboutDialog::startUpdate);
        QVERIFY(update.isValid());
        QCOMPARE(dialog.objectName(), QStringLiteral("AboutDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
        QCOMPARE(dialog.size(), QSize(520, 260));
        QVERIFY(dialog.isModal());
        QVERIFY(!dialog.windowIcon().availableSizes().isEmpty());
        QCOMPARE(child<QLabel>(dialog, "softwareInfoLabel")->text(), QStringLiteral("Version: 1.0.5"));
        // isHidden() tells whether the button itself was hidden. isVisible() would be false for
        // every child here, since the dialog is not shown yet.
        QVERIFY(child<QPushButton>(dialog, "updateButton")->isHidden());
        QVERIFY(child<QLabel>(dialog, "smallInfoLabel")->openExternalLinks());
        const QString credits = child<QLabel>(dialog, "smallInfoLabel")->text();
        QVERIFY(credits.contains(QStringLiteral("<b>Development team:</b>")));
        QVERIFY(credits.contains(QStringLiteral("href=\"https://ostrel-electronics.example.com\"")));
        QVERIFY(credits.contains(QStringLiteral("href=\"mailto:support@ostrel-electronics.example.com\"")));
        QCOMPARE(child<QDialogButtonBox>(dialog, "buttonBox")->standardButtons(), QDialogButtonBox::Close);

        // The dialog must be on show first, or being hidden afterwards would say nothing about the
        // Close button.
        dialog.show();
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Close)->click();
        QVERIFY(dialog.isHidden());
        QCOMPARE(update.count(), 0);
    }

    void aboutDialogWithUpdate()
    {
        updateLink = QStringLiteral("https://u.example.com/d");
        AboutDialog dialog(nullptr);
        QSignalSpy update(&dialog, &AboutDialog::startUpdate);
        QVERIFY(update.isValid());
        QCOMPARE(child<QLabel>(dialog, "softwareInfoLabel")->text(),
                 QStringLiteral("Version: 1.0.5<br><b>Update is available!</b>"));
        auto *button = child<QPushButton>(dialog, "updateButton");
        QVERIFY(!button->isHidden());
        button->click();
        QCOMPARE(update.count(), 1);

        // The text is fixed when built; a later change of updateLink alone
        // does not touch it, the owner's call does.
        updateLink.clear();
        QVERIFY(!button->isHidden());
        // This one call has to change both the button and the text back.
        dialog.setUpdateAvailable(false);
        QVERIFY(button->isHidden());
        QCOMPARE(child<QLabel>(dialog, "softwareInfoLabel")->text(), QStringLiteral("Version: 1.0.5"));
    }

    void consoleReveal_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("emitted");
        QTest::newRow("sequence") << "7.2803648" << 1;
        QTest::newRow("comma for the dot") << "7,2803648" << 1;
        // Matching starts afresh after a complete sequence, and the comma counts in the second
        // round as well.
        QTest::newRow("twice in a row") << "7.28036487,2803648" << 2;
        QTest::newRow("incomplete") << "7.280364" << 0;
        // The 9 comes where a 3 is due and drops what was matched, so the full sequence has to
        // follow. The two literals are joined by the compiler into one string.
        QTest::newRow("wrong key, then the sequence") << "7.2809" "7.2803648" << 1;
        QTest::newRow("letter in between") << "7.28a03648" << 0;
        // The wrong key itself does not begin a new attempt.
        QTest::newRow("doubled first digit") << "77.2803648" << 0;
    }
    void consoleReveal()
    {
        QFETCH(QString, typed);
        QFETCH(int, emitted);
        AboutDialog dialog(nullptr);
        QSignalSpy reveal(&dialog, &AboutDialog::showConsoleSignal);
        QVERIFY(reveal.isValid());
        dialog.show();
        // Sends a key press and release for each character to the dialog itself, not to one of its
        // children.
        QTest::keyClicks(&dialog, typed);
        QCOMPARE(reveal.count(), emitted);
        // qAsConst keeps the loop from detaching the spy's list, which would copy it.
        for (const QList<QVariant> &args : qAsConst(reveal))
            QCOMPARE(args.at(0).toBool(), true);
    }
};

QTEST_MAIN(tst_AboutDialog)
#include "tst_aboutdialog.moc"
