// The full panel of every sample model in big and compact view, filled with
// the values the virtual board holds: every visible form must lie inside the
// window and apart from the others. With LUMATIC_SCREENSHOT_DIR set, each
// view is also saved there as a picture (docs/screenshots is made this way).
#include "controls/theme.h"
#include "config/command.h"
#include "controls/bitslayout.h"
#include "controls/parametercontroller.h"
#include "mainwindowfixture.h"
#include "session/devicesession.h"
#include "session/ledstrip.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QScopedPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

class tst_PanelViews : public QObject
{
    Q_OBJECT

    // Visible parameter forms, in window coordinates.
    static QList<QRect> visibleForms(MainWindow &w)
    {
        QList<QRect> rects;
        for (ParameterController *c : MainWindowProbe::controllers(w)) {
            for (QWidget *form : {c->getBigWidget(), c->getCompactWidget(), c->getTextWidget()}) {
                if (form && form->isVisible())
                    rects << QRect(form->mapTo(&w, QPoint(0, 0)), form->size());
            }
        }
        return rects;
    }

private slots:
    void initTestCase()
    {
        QApplication::setFont(appFont);
    }

    void fullPanel_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("forms");
        QTest::newRow("ldd-1500-tec big") << "ldd-1500-tec" << "LDD-1500 TEC" << false << 4;
        QTest::newRow("ldd-1500-tec compact") << "ldd-1500-tec" << "LDD-1500 TEC" << true << 4;
        QTest::newRow("tec-300 big") << "tec-300" << "TEC-300" << false << 3;
        QTest::newRow("tec-300 compact") << "tec-300" << "TEC-300" << true << 3;
        QTest::newRow("ldd-700-oem big") << "ldd-700-oem" << "LDD-700 OEM" << false << 3;
        QTest::newRow("ldd-700-oem compact") << "ldd-700-oem" << "LDD-700 OEM" << true << 3;
    }
    void fullPanel()
    {
        QFETCH(QString, profile);
        QFETCH(QString, model);
        QFETCH(bool, compact);
        QFETCH(int, forms);

        MainWindowFixture f;
        QVERIFY(f.init());
        appSettings.setCompactModeFlag(compact);
        QDir().mkpath(QStringLiteral("devices"));

        BoardFixture board;
        QVERIFY2(board.start(TestSupport::sourceDir() + QStringLiteral("/profiles/") + profile
                             + QStringLiteral(".json")),
                 qPrintable(board.errorString()));
        // A running board: laser and TEC on, so that the measured values move.
        board.board().setRegister(QStringLiteral("0700"), 0x0002);
        board.board().setRegister(QStringLiteral("0A1A"), 0x0002);

        MainWindow &w = f.make();
        w.show();
        DeviceSession &session = f.session();
        QVERIFY(session.selectModel(model));

        // Every register as the board would answer it, the way replies reach
        // the panel (values, LEDs, options, buttons); two polling rounds, so
        // that the set-points find their limits.
        const device_t &device = f.device();
        const QList<Command *> commands = device.commands.values();
        for (Command *command : commands + commands) {
            const quint16 value = board.board().registerValue(command->getCode());
            f.report(command->getCode(), value);
            session.setLedState(command->getCode(), value);
            for (int i = 0; i < device.checkBoxes.size(); ++i) {
                const checkBox_t &option = device.checkBoxes.at(i);
                QCheckBox *box = f.optionBox(i);
                if (box && option.mask && option.code == command->getCode())
                    box->setChecked((value & option.mask) != 0);
            }
        }
        // The link is up, as the session reports a reply: "Link" lit, the
        // laser's and the TEC's states known.
        session.leds()->setLinkState(true);
        w.findChild<QPushButton *>(QStringLiteral("laserButton"))->setChecked(true);
        w.findChild<QPushButton *>(QStringLiteral("tecButton"))->setChecked(true);

        QTRY_COMPARE_WITH_TIMEOUT(visibleForms(w).size(), forms, TestSupport::eventWaitMs);
        // The offscreen screen (800×600) is smaller than the panel, which
        // then scrolls: the window as it is where the screen has room, at
        // the size it asks for once the values are laid out. There the
        // panel shows whole.
        auto *area = w.findChild<QScrollArea *>(QStringLiteral("parametersScrollArea"));
        const auto wholeAtItsOwnSize = [&w, area] {
            w.resize(w.sizeHint());
            return w.size() == w.sizeHint() && !area->horizontalScrollBar()->isVisible()
                && !area->verticalScrollBar()->isVisible();
        };
        QTRY_VERIFY_WITH_TIMEOUT(wholeAtItsOwnSize(), TestSupport::eventWaitMs);
        const QList<QRect> rects = visibleForms(w);
        const QRect inside = w.rect();
        for (int i = 0; i < rects.size(); ++i) {
            QVERIFY2(inside.contains(rects.at(i)), qPrintable(QStringLiteral("form %1 outside the window").arg(i)));
            for (int j = i + 1; j < rects.size(); ++j)
                QVERIFY2(!rects.at(i).intersects(rects.at(j)), qPrintable(QStringLiteral("forms %1 and %2 overlap").arg(i).arg(j)));
        }

        const QPixmap picture = w.grab();
        QVERIFY(!picture.isNull());
        const QByteArray dir = qgetenv("LUMATIC_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            const QString file = QStringLiteral("%1/panel-%2-%3.png")
                                     .arg(QString::fromLocal8Bit(dir), profile,
                                          compact ? QStringLiteral("compact") : QStringLiteral("big"));
            QVERIFY2(picture.save(file), qPrintable(file));
        }
    }
};

QTEST_MAIN(tst_PanelViews)
#include "tst_panelviews.moc"
