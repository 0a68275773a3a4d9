/*
 * Builds the panel's widgets from a device description and checks what is freed, and when, as they
 * are released or built again. The first test writes a configuration, parses it, builds the
 * widgets and then tears down in the order the code needs: widgets first, description second,
 * because the widgets refer to the description's registers. QPointers taken beforehand turn null
 * on deletion, so they show what is gone without touching freed memory.
 */
#include "config/command.h"
#include "config/xmlreader.h"
#include "controls/panelwidgets.h"
#include "controls/parametercontroller.h"

#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QtTest>

class tst_PanelWidgets : public QObject
{
    Q_OBJECT
private slots:
    void clearingReleasesEverything()
    {
        // A relative name, so the file is written to the working directory; opening it for writing
        // replaces an older one.
        QFile file(QStringLiteral("DDBconfig.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Code 0100 is listed twice, with Hz and then kHz, to produce a register that is replaced
        // by a later one. The other entries fill each list that the checks below expect to be
        // empty again.
        file.write("<Config><Device id=\"0A1B\" name=\"Board\" stopCommandDelayMs=\"5\">"
                   "<Content><Image>b.png</Image><Description>d</Description><Link>l</Link></Content>"
                   "<Commands><Command code=\"0100\" unit=\"Hz\"/><Command code=\"0300\"/>"
                   "<Command code=\"0100\" unit=\"kHz\"/><Command code=\"0700\"/></Commands>"
                   "<ParamControls><Param real=\"0300\">Current</Param></ParamControls>"
                   "<Limits><Limit limitCode=\"0300\" minValue=\"0\" maxValue=\"1\">L</Limit></Limits>"
                   "<CalibrationKoefs><Calibrate code=\"0300\" min=\"1\" max=\"2\">C</Calibrate>"
                   "</CalibrationKoefs>"
                   "<Leds><Led label=\"Laser\"><LedMask code=\"0700\" mask=\"2\"/></Led></Leds>"
                   "<BinaryOptions><CheckBox code=\"0700\" mask=\"1\" onCommand=\"0001\" offCommand=\"0000\">Opt</CheckBox>"
                   "</BinaryOptions>"
                   "<Buttons><Button name=\"laser\" code=\"0700\" onCommand=\"0008\" offCommand=\"0010\"/></Buttons>"
                   "</Device></Config>");
        file.close();

        xmlReader reader;
        device_t device;
        reader.parseDeviceConfig(file.fileName(), device, 0x0A1B);
        // Set by hand, since otherwise the check that they are cleared at the end could pass
        // without anything being reset.
        device.laserOn = device.tecOn = true;

        PanelWidgets widgets;
        widgets.build(device);
        QCOMPARE(widgets.controllers().size(), 1);
        QCOMPARE(widgets.checkBoxCount(), 1);
        QCOMPARE(device.limits.size(), 1);
        QPointer<ParameterController> control = widgets.controllers().first();
        QPointer<QCheckBox> option = widgets.checkBox(0);
        QPointer<Command> current = device.commands.value(QStringLiteral("0300"));
        QPointer<Command> kHz = device.commands.value(QStringLiteral("0100"));
        // The map keeps the later kHz register under 0100, and the replaced Hz one becomes its
        // child. Deleting the kHz register therefore frees both.
        QCOMPARE(kHz->findChildren<Command *>().size(), 1);
        QPointer<Command> replacedHz = kHz->findChildren<Command *>().first();

        // The panel lets its widgets go before the description goes.
        widgets.release();
        releaseDescription(device);

        QVERIFY(!option);
        QVERIFY(!current);
        QVERIFY(!kHz);
        QVERIFY(!replacedHz);
        // The controller may still be in a layout or inside an event handler,
        // so it goes on the next pass of the event loop.
        QVERIFY(control);
        // Delivers the pending deleteLater() requests at once, without running an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!control);

        // A fresh description supplies the default delays to compare with, so the test does not
        // repeat their values.
        const device_t empty;
        QVERIFY(device.name.isEmpty() && device.image.isEmpty() && device.description.isEmpty()
                && device.link.isEmpty());
        QCOMPARE(device.id, quint16(0));
        QVERIFY(device.commands.isEmpty() && device.limits.isEmpty() && device.calibrations.isEmpty()
                && device.parameters.isEmpty() && device.checkBoxes.isEmpty()
                && device.buttons.isEmpty() && device.leds.isEmpty());
        QVERIFY(!device.hasLaserButton && !device.hasTecButton && !device.laserOn && !device.tecOn);
        QCOMPARE(device.stopCommandDelayMs, empty.stopCommandDelayMs);
        QCOMPARE(device.minCommandDelayMs, empty.minCommandDelayMs);
        QCOMPARE(device.maxCommandDelayMs, empty.maxCommandDelayMs);
    }

    // Building again replaces what was built before.
    void buildingAgainReplaces()
    {
        device_t device;
        // One default entry is enough for one check box; index 0 then exists and index 1 must give
        // null.
        device.checkBoxes.append(checkBox_t{});
        PanelWidgets widgets;
        widgets.build(device);
        QPointer<QCheckBox> first = widgets.checkBox(0);
        widgets.build(device);
        // The old check box is gone as soon as build() returns, with no pass of the event loop in
        // between.
        QVERIFY(!first);
        QVERIFY(widgets.checkBox(0));
        QVERIFY(!widgets.checkBox(1));
    }
};

QTEST_MAIN(tst_PanelWidgets)
#include "tst_panelwidgets.moc"
