// Where the main window goes and how big it gets, on screens of the sizes
// the program meets (laptops at 1280×800 and 1366×768, desktops, two
// screens side by side).
#include "controls/windowfit.h"

#include <QtTest>

// The functions under test work on plain sizes and rectangles, so screens are made up as QRect
// values and no window is ever opened.
class tst_WindowFit : public QObject
{
    Q_OBJECT
private slots:
    // Width and height are worked out separately: the wanted length is cut to the room, then
    // raised to the minimum if it fell below.
    void fittedSize_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("room");
        QTest::addColumn<QSize>("fitted");
        // The panel with the console wants 1507 × 571 and can do with 1071.
        QTest::newRow("desktop: as wanted") << QSize(1507, 571) << QSize(1071, 546) << QSize(1920, 1040) << QSize(1507, 571);
        // The width goes from 1507 to 1280, still above 1071; the height of 571 fits into 770 and
        // stays.
        QTest::newRow("1280x800: as wide as the screen") << QSize(1507, 571) << QSize(1071, 546) << QSize(1280, 770) << QSize(1280, 571);
        QTest::newRow("1366x768") << QSize(1507, 571) << QSize(1071, 546) << QSize(1366, 738) << QSize(1366, 571);
        QTest::newRow("too tall: the screen's height") << QSize(700, 900) << QSize(400, 500) << QSize(1280, 770) << QSize(700, 770);
        // Cutting to the room gives 1024 × 500, and the minimum raises both again, so the result
        // may be larger than the screen.
        QTest::newRow("never below the minimum") << QSize(1507, 571) << QSize(1071, 546) << QSize(1024, 500) << QSize(1071, 546);
        QTest::newRow("wanted below the minimum") << QSize(300, 200) << QSize(400, 250) << QSize(1920, 1040) << QSize(400, 250);
    }
    void fittedSize()
    {
        QFETCH(QSize, wanted);
        QFETCH(QSize, minimum);
        QFETCH(QSize, room);
        QFETCH(QSize, fitted);
        QCOMPARE(WindowFit::fittedSize(wanted, minimum, room), fitted);
    }

    void keptInside_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("topLeft");
        const QRect screen(0, 0, 1600, 1000);
        QTest::newRow("inside stays") << QRect(100, 50, 1200, 600) << screen << QPoint(100, 50);
        // The right edge would lie at 900 + 1200 = 2100, which is 500 too far, so the frame moves
        // left to 400.
        QTest::newRow("off the right edge") << QRect(900, 50, 1200, 600) << screen << QPoint(400, 50);
        QTest::newRow("off the bottom right") << QRect(1200, 700, 1200, 600) << screen << QPoint(400, 400);
        QTest::newRow("off the top left") << QRect(-300, -40, 1200, 600) << screen << QPoint(0, 0);
        // 400 + 1200 is exactly 1600, so an error of one pixel in the edge arithmetic would show
        // here.
        QTest::newRow("touching the edges") << QRect(400, 400, 1200, 600) << screen << QPoint(400, 400);
        // Fitting the right edge would put the left one at 1600 - 1700 = -100; the top-left corner
        // takes precedence and stays at 0, 0.
        QTest::newRow("larger than the area: top-left inside") << QRect(200, 300, 1700, 1100) << screen << QPoint(0, 0);
        // A second screen to the right, with a panel at its top.
        QTest::newRow("second screen") << QRect(2900, 0, 1200, 600) << QRect(1600, 30, 1920, 1050) << QPoint(2320, 30);
    }
    void keptInside()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, area);
        QFETCH(QPoint, topLeft);
        const QPoint placed = WindowFit::keptInside(frame, area);
        QCOMPARE(placed, topLeft);
        // A frame larger than the area cannot be contained in it, so only those that fit are
        // checked.
        if (frame.width() <= area.width() && frame.height() <= area.height())
            QVERIFY(area.contains(QRect(placed, frame.size())));
    }

    void bestArea_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<int>("area");
        QTest::newRow("on the first") << QRect(100, 100, 800, 600) << 0;
        QTest::newRow("on the second") << QRect(2000, 100, 800, 600) << 1;
        // The frame spans 1400 to 2200: 200 pixels of its width on the first screen, 600 on the
        // second.
        QTest::newRow("mostly on the second") << QRect(1400, 100, 800, 600) << 1;
        QTest::newRow("mostly on the first") << QRect(1000, 100, 800, 600) << 0;
        QTest::newRow("on none: the first") << QRect(5000, 5000, 800, 600) << 0;
        // From 1200 to 2000 each screen holds 400 pixels, and a tie goes to the earlier index.
        QTest::newRow("half and half: the first") << QRect(1200, 100, 800, 600) << 0;
    }
    void bestArea()
    {
        QFETCH(QRect, frame);
        QFETCH(int, area);
        const QList<QRect> screens{QRect(0, 0, 1600, 1000), QRect(1600, 0, 1920, 1080)};
        QCOMPARE(WindowFit::bestArea(frame, screens), area);
        // Without any screen there is no index to give, so a caller has to check for -1 before
        // using the result on its list.
        QCOMPARE(WindowFit::bestArea(frame, {}), -1);
    }
};

// No application object is created, which is enough for these value types; a test that makes a
// widget would need QTEST_MAIN.
QTEST_APPLESS_MAIN(tst_WindowFit)
#include "tst_windowfit.moc"
