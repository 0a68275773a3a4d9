// The loaded panel as a screen reader sees it: every control the operator
// can use has a name, the switches and LEDs tell their state, long titles
// keep their whole text at hand, and the menus open from the keyboard.
#include "controls/theme.h"
#include "controls/parametercontroller.h"
#include "mainwindowfixture.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

namespace {
// Picks the roles that an operator can act on. A role that is not listed counts as passive, so a
// control with such a role is neither counted nor checked for a name by collectUnnamed().
bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ScrollBar:
    case QAccessible::EditableText:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// "class objectName" up to the window, for a readable failure.
QString pathOf(QAccessibleInterface *iface)
{
    QStringList parts;
    // Each ancestor is put in front, so the window comes first and the control last. An interface
    // without an object leaves the list empty, and the path is then an empty string.
    for (QObject *o = iface->object(); o; o = o->parent())
        parts.prepend(QStringLiteral("%1 %2").arg(QLatin1String(o->metaObject()->className()), o->objectName()));
    return parts.join(QLatin1String(" > "));
}

// Every shown control of the tree under iface that has no name.
void collectUnnamed(QAccessibleInterface *iface, QStringList &unnamed, int &controls)
{
    // A hidden node ends the walk for its whole subtree, so the controls of a view that is not
    // shown are left out. The null test covers children for which Qt returns no interface.
    if (!iface || iface->state().invisible)
        return;
    if (isInteractive(iface->role())) {
        ++controls;
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << pathOf(iface);
    }
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), unnamed, controls);
}

// Qt keeps the returned interface in its own cache, so callers must not delete it. It is null for
// a null object, and the callers dereference the result at once, so they have to pass an existing
// widget.
QAccessibleInterface *accessible(QObject *o)
{
    return QAccessible::queryAccessibleInterface(o);
}
} // namespace

// init() prepares the fixture and a board for each test; the test itself then brings up the
// window, connected through showConnected() or, for the menus, just made and shown.
class tst_Accessibility : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

    template<typename T>
    T *child(const char *name) { return f.child<T>(name); }

private slots:
    void initTestCase() { QApplication::setFont(appFont); }
    void init()
    {
        QVERIFY(f.init());
        appSettings.setComCommandsDelay(20);
        QVERIFY(f.startBoard(QStringLiteral("ldd-1500-tec")));
    }
    void cleanup() { f.cleanup(); }

    void everyControlIsNamed_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("big view") << false;
        QTest::newRow("compact view") << true;
    }
    void everyControlIsNamed()
    {
        QFETCH(bool, compact);
        // The view is set before the window is shown, and collectUnnamed() skips hidden nodes, so
        // each data row checks the controls of its own view.
        appSettings.setCompactModeFlag(compact);
        QVERIFY(f.showConnected());

        QStringList unnamed;
        int controls = 0;
        collectUnnamed(accessible(&f.window()), unnamed, controls);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
        // The walk reached the panel's controls, not just the window's own.
        QVERIFY2(controls > 20, qPrintable(QString::number(controls)));

        // Named after the parameters, whatever the visible text.
        const QString increase = QStringLiteral("Increase TEC temperature");
        // Only visible buttons count, because a controller can have a big and a compact form.
        // Exactly one match also means that no other shown button shares this name.
        int found = 0;
        for (QPushButton *b : f.window().findChildren<QPushButton *>()) {
            if (b->isVisible() && accessible(b)->text(QAccessible::Name) == increase)
                ++found;
        }
        QCOMPARE(found, 1);
        QCOMPARE(accessible(child<QWidget>("comPortConsoleTextEdit"))->text(QAccessible::Name),
                 QStringLiteral("Console command line"));
        auto *connect = child<QPushButton>("comPortConnectButton");
        QCOMPARE(accessible(connect)->text(QAccessible::Name), QStringLiteral("Serial port connection"));
        // The description carries the button's visible text; simplified() turns the three spaces
        // between the port and the rate into one.
        QCOMPARE(accessible(connect)->text(QAccessible::Description), connect->text().simplified());
    }

    void switchesAndLedsTellTheirState()
    {
        QVERIFY(f.showConnected());
        for (const char *name : {"laserButton", "tecButton"}) {
            auto *button = child<QPushButton>(name);
            QVERIFY2(button->isVisible(), name);
            const QString before = accessible(button)->text(QAccessible::Description);
            QCOMPARE(before, button->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
            // The board's answer moves the button; the description follows.
            const bool wanted = !button->isChecked();
            // The wanted state is fixed before the click, since isChecked() may change at any
            // moment afterwards. The button is awaited first, then the description.
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(button->isChecked(), wanted, TestSupport::eventWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(accessible(button)->text(QAccessible::Description),
                                      wanted ? QStringLiteral("on") : QStringLiteral("off"), TestSupport::eventWaitMs);
        }
        // Each LED says on or off, and at least one (the link) is on.
        const QList<QLabel *> leds = child<QWidget>("bitMaskBox")->findChildren<QLabel *>();
        QVERIFY(!leds.isEmpty());
        int on = 0;
        for (QLabel *led : leds) {
            const QString state = accessible(led)->text(QAccessible::Description);
            QVERIFY2(state == QLatin1String("on") || state == QLatin1String("off"), qPrintable(led->text()));
            on += state == QLatin1String("on");
        }
        QVERIFY(on > 0);
    }

    void titlesAreWholeOrElidedWithATip()
    {
        QVERIFY(f.showConnected());
        int titles = 0;
        for (ParameterController *c : f.controllers()) {
            for (QWidget *form : {c->getBigWidget(), c->getCompactWidget()}) {
                if (!form || !form->isVisible())
                    continue;
                for (const char *name : {"titleLabel", "titleCompactLabel"}) {
                    auto *label = form->findChild<QLabel *>(QLatin1String(name));
                    if (!label)
                        continue;
                    ++titles;
                    // The tooltip is the reference for the whole title, so it must be there even
                    // when nothing is cut.
                    const QString whole = label->toolTip();
                    QVERIFY(!whole.isEmpty());
                    // Drawn whole, or cut with an ellipsis: never cut silently.
                    const QFontMetrics metrics = label->fontMetrics();
                    QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->contentsRect().width(),
                             qPrintable(whole));
                    QVERIFY2(label->text() == whole || label->text().endsWith(QChar(0x2026)), qPrintable(whole));
                    // The reverse rule: a title that fits must not be cut. With 100 pixels of
                    // room, an 80 pixel title has to be shown whole, while a 130 pixel one has to
                    // end with the ellipsis.
                    if (metrics.horizontalAdvance(whole) <= label->contentsRect().width())
                        QCOMPARE(label->text(), whole);
                }
            }
        }
        // Without this the test would pass when the loops met no title at all.
        QVERIFY(titles > 0);
    }

    void altAndALetterOpenAMenu_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Alt+F") << int(Qt::Key_F) << "menuFile";
        QTest::newRow("Alt+V") << int(Qt::Key_V) << "menuView";
        QTest::newRow("Alt+P") << int(Qt::Key_P) << "menuPort";
        QTest::newRow("Alt+H") << int(Qt::Key_H) << "menuHelp";
    }
    void altAndALetterOpenAMenu()
    {
        QFETCH(int, key);
        QFETCH(QString, menu);
        MainWindow &w = f.make();
        w.show();
        // Key events for a shortcut need an active window, so the test waits for activation before
        // it sends the key.
        QVERIFY(QTest::qWaitForWindowActive(&w, TestSupport::eventWaitMs));
        auto *popup = w.findChild<QMenu *>(menu);
        QVERIFY(popup);
        const QString title = popup->title();
        QTest::keyClick(&w, Qt::Key(key), Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), TestSupport::eventWaitMs);
        // The title reads as designed.
        QCOMPARE(popup->title(), title);
        // With no '&' in the title, the letter cannot come from a mnemonic written there, so the
        // title alone would not open the menu from the keyboard.
        QVERIFY(!title.contains(QLatin1Char('&')));
        popup->close();
    }
};

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
