/*
 * Tests two modal device dialogs through their child widgets: one picks a device name from a list,
 * the other shows a device_t and edits the pause between commands. A typical test builds a fresh
 * dialog, fills it with setList() or setDeviceInfo(), works the buttons as a user would, then
 * compares labels, signal counts and stored settings. Test pictures are written below the working
 * directory, where the information dialog finds them under devices/. The tests share one settings
 * object, so the stored delay is removed before each run.
 */
#include "dialogs/aboutdevicedialog.h"
#include "dialogs/selectdevicedialog.h"
#include "settings/appsettings.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

#include <sys/stat.h>

using TestSupport::child;

namespace {
// Goes through the real OK button, so the wiring from the button box to the dialog is tested
// together with the dialog's reaction.
void clickOk(QWidget &dialog)
{
    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

// A failed QVERIFY returns from this helper only: the test is marked as failed, but the caller
// carries on with its next line.
void writePicture(const QString &path, QSize size)
{
    // mkpath() also succeeds when the folder is already there, so several pictures can be written
    // to one place.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QImage image(size, QImage::Format_RGB32);
    // A QImage made from a size and a format starts with undefined pixels; filling it gives the
    // file a definite content.
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(path, "PNG"));
}

// The CRC-32 that PNG asks for: it starts from all ones, takes the low bit first and is inverted
// at the end. With a wrong checksum a reader may reject the header as damaged, and then no size
// would be read from it.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // char may be signed: without the cast a byte such as 0x89 would widen to 0xFFFFFF89 and
        // disturb the upper 24 bits.
        crc ^= quint8(c);
        // In each round 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so
        // the polynomial is mixed in only when a one is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims the size; its pixel data is a few bytes of
// nothing, so only a reader that decodes before it looks at the size would
// set about filling 1.6 GB.
void writePictureHeader(const QString &path, quint32 width, quint32 height)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // PNG stores its numbers with the high byte first, whatever the machine does: 20000 is 0x4E20
    // and becomes 00 00 4E 20.
    const auto be32 = [](quint32 v) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char(v >> (24 - 8 * i));
        return bytes;
    };
    // The length counts the data alone, while the checksum covers type and data. For IHDR that is
    // 13 bytes of data in a chunk of 4 + 4 + 13 + 4 = 25 bytes.
    const auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
    };
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x89PNG\r\n\x1a\n", 8));
    // After width and height come bit depth 8, colour type 6 (RGB with alpha) and three zeros for
    // compression, filter and interlace. The length 5 has to be given, as a plain C string would
    // end at the first zero byte. Four bytes a pixel make 20000 x 20000 x 4 = 1.6 billion bytes.
    file.write(chunk("IHDR", be32(width) + be32(height) + QByteArray("\x08\x06\x00\x00\x00", 5)));
    file.write(chunk("IDAT", QByteArray(16, '\0')));
    file.write(chunk("IEND", QByteArray()));
}

// Laser and TEC differ on purpose of comparison: swapped labels would show up at once. Tests copy
// this device and change just the fields they are about; the range 50 to 1000 leaves delays such
// as 300 and 700 unclamped.
device_t sampleDevice()
{
    device_t d;
    d.name = QStringLiteral("LDD-1000");
    d.description = QStringLiteral("Laser diode driver with TEC controller");
    d.link = QStringLiteral("https://ostrel-electronics.example.com/ldd-1000");
    d.image = QStringLiteral("ldd1000.png");
    d.hasLaserButton = true;
    d.hasTecButton = false;
    d.minCommandDelayMs = 50;
    d.maxCommandDelayMs = 1000;
    return d;
}
} // namespace

class tst_DeviceDialogs : public QObject
{
    Q_OBJECT
private:
    // The dialogs receive the address of this object. They are locals of the test functions, so it
    // outlives them.
    AppSettings settings;

private slots:
    // QtTest calls this before each test function and again before each data row, so a row that
    // stores no delay really starts without one.
    void init() { settings.store().remove(QLatin1String(SettingsKeys::comCommandsDelay)); }

    // ---- Selection dialog ------------------------------------------------

    void selectionDialogBuild()
    {
        // Checks the state straight after construction first, then the two setters. The object
        // names matter beyond this test, since the others find the widgets by them.
        SelectDeviceDialog dialog(nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("SelectDeviceDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(child<QLabel>(dialog, "label")->text(), QStringLiteral("Select device"));
        QCOMPARE(dialog.size(), QSize(280, 110));
        QVERIFY(dialog.isModal());
        QVERIFY(dialog.findChild<QVBoxLayout *>(QStringLiteral("verticalLayout")));
        QVERIFY(dialog.findChild<QComboBox *>(QStringLiteral("comboBox")));
        auto *box = child<QDialogButtonBox>(dialog, "buttonBox");
        QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box->minimumSize(), QSize(258, 26));

        dialog.setText(QStringLiteral("Select device:"));
        dialog.setTitle(QStringLiteral("Select device dialog"));
        QCOMPARE(child<QLabel>(dialog, "label")->text(), QStringLiteral("Select device:"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Select device dialog"));
    }

    // An index from 0 to count - 1 selects that entry, one at or past the count falls back to the
    // first, and -1 selects nothing. With three names, 3 and 40 therefore both give LDD-100.
    void selectionIndex_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("chosen");
        const QStringList three{QStringLiteral("LDD-100"), QStringLiteral("LDD-1000"), QStringLiteral("TEC-5")};
        QTest::newRow("default first") << three << 0 << "LDD-100";
        QTest::newRow("last") << three << 2 << "TEC-5";
        QTest::newRow("equal to count keeps first") << three << 3 << "LDD-100";
        QTest::newRow("beyond count keeps first") << three << 40 << "LDD-100";
        QTest::newRow("-1 leaves none") << three << -1 << "";
        QTest::newRow("empty list") << QStringList{} << 0 << "";
        QTest::newRow("empty list, -1") << QStringList{} << -1 << "";
    }
    void selectionIndex()
    {
        QFETCH(QStringList, names);
        QFETCH(int, index);
        QFETCH(QString, chosen);
        SelectDeviceDialog dialog(nullptr);
        QSignalSpy selected(&dialog, &SelectDeviceDialog::selectedDevice);
        QVERIFY(selected.isValid());
        // Each opening refills the list; nothing of the old one stays.
        dialog.setList({QStringLiteral("Old model")}, 0);
        dialog.setList(names, index);
        auto *combo = child<QComboBox>(dialog, "comboBox");
        QCOMPARE(combo->count(), names.size());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(combo->itemText(i), names.at(i));

        // open() returns at once, whereas exec() would block here and the click below would never
        // be reached.
        dialog.open();
        clickOk(dialog);
        QVERIFY(dialog.isHidden());
        // OK reports exactly once even when nothing is selected: the -1 rows and the empty list
        // give one signal that carries an empty string.
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toString(), chosen);
        QCOMPARE(dialog.lastSelectedName(), chosen);
    }

    // Leaves out the index, which selects the first entry. What counts at OK is the entry current
    // at that moment, so the change to index 1 is reported as B and not A.
    void selectionDefaultIndexAndPick()
    {
        SelectDeviceDialog dialog(nullptr);
        QSignalSpy selected(&dialog, &SelectDeviceDialog::selectedDevice);
        QVERIFY(selected.isValid());
        dialog.setList({QStringLiteral("A"), QStringLiteral("B")});
        QCOMPARE(child<QComboBox>(dialog, "comboBox")->currentText(), QStringLiteral("A"));
        dialog.open();
        child<QComboBox>(dialog, "comboBox")->setCurrentIndex(1);
        clickOk(dialog);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toString(), QStringLiteral("B"));
    }

    // Leaves the dialog in three ways: the Cancel button, close() and the Escape key. Entry B is
    // preselected, so a signal sent by mistake would have a name to carry.
    void selectionCancelEmitsNothing()
    {
        SelectDeviceDialog dialog(nullptr);
        QSignalSpy selected(&dialog, &SelectDeviceDialog::selectedDevice);
        QVERIFY(selected.isValid());
        dialog.setList({QStringLiteral("A"), QStringLiteral("B")}, 1);
        dialog.open();
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(dialog.isHidden());
        dialog.open();
        dialog.close();
        dialog.open();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isHidden());
        QCOMPARE(selected.count(), 0);
        // The last selected name changes on OK only; the preselected B must not turn up here.
        QCOMPARE(dialog.lastSelectedName(), QString());
    }

    // ---- Device information dialog ---------------------------------------

    void informationBuild()
    {
        // No device is set here, so these are the properties that hold before the first
        // setDeviceInfo().
        AboutDeviceDialog dialog(&settings, nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("AboutDeviceDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Device information and options"));
        QCOMPARE(dialog.size(), QSize(700, 337));
        QVERIFY(dialog.isModal());
        // An empty list of sizes would mean that no image stands behind the icon.
        QVERIFY(!dialog.windowIcon().availableSizes().isEmpty());
        auto *image = child<QLabel>(dialog, "imageLabel");
        // Equal minimum and maximum fix the picture area at 200 x 200; with scaled contents off, a
        // smaller picture is not stretched to fill it.
        QCOMPARE(image->minimumSize(), QSize(200, 200));
        QCOMPARE(image->maximumSize(), QSize(200, 200));
        QVERIFY(!image->hasScaledContents());
        QVERIFY(child<QLabel>(dialog, "linkLabel")->openExternalLinks());
        QVERIFY(child<QLabel>(dialog, "descriptionLabel")->wordWrap());
        QCOMPARE(child<QLabel>(dialog, "label")->text(), QStringLiteral("Com port delay between commands [ms]"));
    }

    // Fills the same dialog twice. The second device has the opposite flags, no link and no
    // picture file, so anything left over from the first one would be noticed.
    void informationFilling()
    {
        writePicture(QStringLiteral("devices/ldd1000.png"), QSize(120, 80));
        AboutDeviceDialog dialog(&settings, nullptr);
        device_t d = sampleDevice();
        dialog.setDeviceInfo(d);
        // Filling must not bring the dialog up; showing it is a separate step for the caller.
        QVERIFY(dialog.isHidden());

        QCOMPARE(child<QLabel>(dialog, "nameLabel")->text(), d.name);
        QCOMPARE(child<QLabel>(dialog, "descriptionLabel")->text(), d.description);
        QCOMPARE(child<QLabel>(dialog, "linkLabel")->text(),
                 QStringLiteral("<a href=\"https://ostrel-electronics.example.com/ldd-1000\" "
                                "style=\"color: #fff;\">Product page</a>"));
        QCOMPARE(child<QLabel>(dialog, "hasLaserLabel")->text(), QStringLiteral("Laser is available"));
        QCOMPARE(child<QLabel>(dialog, "hasTECLabel")->text(), QStringLiteral("TEC is unavailable"));
        // 120 x 80 fits into the 200 x 200 label and has to arrive in its own size.
        QCOMPARE(child<QLabel>(dialog, "imageLabel")->pixmap(Qt::ReturnByValue).size(), QSize(120, 80));

        d.link.clear();
        d.image = QStringLiteral("missing.png");
        d.hasLaserButton = false;
        d.hasTecButton = true;
        dialog.setDeviceInfo(d);
        QCOMPARE(child<QLabel>(dialog, "linkLabel")->text(), QString());
        QCOMPARE(child<QLabel>(dialog, "hasLaserLabel")->text(), QStringLiteral("Laser is unavailable"));
        QCOMPARE(child<QLabel>(dialog, "hasTECLabel")->text(), QStringLiteral("TEC is available"));
        auto *image = child<QLabel>(dialog, "imageLabel");
        // A file that cannot be found must remove the earlier 120 x 80 picture, and no text may
        // take its place.
        QVERIFY(image->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(image->text().isEmpty());
    }

    // Names are resolved against the devices folder: boards/../../outside.png goes down one level
    // and up two, so it ends beside that folder and is refused. The first row is the counterpart
    // that must be shown, so refusing everything would fail too.
    void pictureStaysInsideTheDevicesFolder_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("shown");
        QTest::newRow("subfolder") << "boards/tec5.png" << true;
        QTest::newRow("parent folder") << "../outside.png" << false;
        QTest::newRow("climbing out of a subfolder") << "boards/../../outside.png" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("not a picture") << "boards" << false;
    }
    void pictureStaysInsideTheDevicesFolder()
    {
        QFETCH(QString, image);
        QFETCH(bool, shown);
        writePicture(QStringLiteral("devices/boards/tec5.png"), QSize(30, 20));
        // This is a proper picture that exists, so the rows pointing to it can only be refused for
        // where it lies, not for being absent or unreadable.
        writePicture(QStringLiteral("outside.png"), QSize(30, 20));
        AboutDeviceDialog dialog(&settings, nullptr);
        device_t d = sampleDevice();
        d.image = image;
        dialog.setDeviceInfo(d);
        QCOMPARE(!child<QLabel>(dialog, "imageLabel")->pixmap(Qt::ReturnByValue).isNull(), shown);
    }

    // The limit is inclusive and holds for each side on its own. The other side is 8 pixels, so
    // the files stay small and just one side is too long in each refused row.
    void oversizedPictureIsSkipped_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("shown");
        QTest::newRow("at the limit") << AboutDeviceDialog::maxPictureSide << 8 << true;
        QTest::newRow("one pixel wider") << AboutDeviceDialog::maxPictureSide + 1 << 8 << false;
        QTest::newRow("one pixel taller") << 8 << AboutDeviceDialog::maxPictureSide + 1 << false;
    }
    void oversizedPictureIsSkipped()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, shown);
        writePicture(QStringLiteral("devices/board.png"), QSize(width, height));
        AboutDeviceDialog dialog(&settings, nullptr);
        QSignalSpy log(&dialog, &AboutDeviceDialog::logger);
        QVERIFY(log.isValid());
        device_t d = sampleDevice();
        d.image = QStringLiteral("board.png");
        dialog.setDeviceInfo(d);
        const QPixmap picture = child<QLabel>(dialog, "imageLabel")->pixmap(Qt::ReturnByValue);
        QCOMPARE(picture.isNull(), !shown);
        // A picture at the limit is passed on in full size, not scaled down to the label.
        if (shown)
            QCOMPARE(picture.size(), QSize(width, height));
        // A shown picture leaves the log silent, a refused one gives exactly one line.
        QCOMPARE(log.count(), shown ? 0 : 1);
        // The expected text spells out 2048 while the rows use maxPictureSide, so a change of the
        // limit has to be made here as well. The wider row, for example, must read 2049 x 8.
        if (!shown)
            QCOMPARE(log.constFirst().constFirst().toString(),
                     QStringLiteral("[INFO][AboutDeviceDialog] Picture devices/board.png is %1 x %2 pixels, more "
                                    "than 2048 x 2048: not shown.")
                         .arg(width)
                         .arg(height));
    }

    // 1.1 MB of PNG may hold 20000 x 20000 pixels, 1.6 GB once decoded: the
    // size is read from the header and the picture never decoded.
    void hugePictureIsNeverDecoded()
    {
        // The pixel data is not a valid stream, so the size in the expected message can only come
        // from the header.
        writePictureHeader(QStringLiteral("devices/huge.png"), 20000, 20000);
        AboutDeviceDialog dialog(&settings, nullptr);
        QSignalSpy log(&dialog, &AboutDeviceDialog::logger);
        QVERIFY(log.isValid());
        device_t d = sampleDevice();
        d.image = QStringLiteral("huge.png");
        dialog.setDeviceInfo(d);
        QVERIFY(child<QLabel>(dialog, "imageLabel")->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(log.count(), 1);
        QCOMPARE(log.constFirst().constFirst().toString(),
                 QStringLiteral("[INFO][AboutDeviceDialog] Picture devices/huge.png is 20000 x 20000 pixels, more than "
                                "2048 x 2048: not shown."));
    }

    // A FIFO named like the picture would hold the program up in open():
    // nothing is shown and the log says why.
    void fifoIsNoPicture()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("devices")));
        // mkfifo() fails when the path already exists, so a pipe left by an earlier run has to go
        // first.
        QFile::remove(QStringLiteral("devices/pipe.png"));
        QCOMPARE(::mkfifo("devices/pipe.png", 0600), 0);
        AboutDeviceDialog dialog(&settings, nullptr);
        QSignalSpy log(&dialog, &AboutDeviceDialog::logger);
        QVERIFY(log.isValid());
        device_t d = sampleDevice();
        d.image = QStringLiteral("pipe.png");
        // Nobody writes to the pipe, so an ordinary open for reading would not return. If the file
        // type were checked too late, this test would hang here instead of failing at a
        // comparison.
        dialog.setDeviceInfo(d);
        QVERIFY(child<QLabel>(dialog, "imageLabel")->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(log.count(), 1);
        QCOMPARE(log.constFirst().constFirst().toString(),
                 QStringLiteral("[INFO][AboutDeviceDialog] Picture devices/pipe.png not shown: Not a regular file (a FIFO)"));
    }

    // The label opens its link with the desktop: only web addresses become one.
    void productLinkIsAWebAddress_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("href"); // empty: no link shown
        QTest::newRow("https") << "https://ostrel-electronics.example.com/p" << "https://ostrel-electronics.example.com/p";
        QTest::newRow("http, spaces around") << "  http://example.com/p\n" << "http://example.com/p";
        QTest::newRow("upper-case scheme") << "HTTPS://example.com/p" << "https://example.com/p";
        QTest::newRow("quote in the address") << "https://example.com/a\"b" << "https://example.com/a%22b";
        QTest::newRow("file") << "file:///bin/sh" << "";
        QTest::newRow("samba share") << "smb://server/share/run.exe" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("no scheme") << "example.com/p" << "";
    }
    void productLinkIsAWebAddress()
    {
        QFETCH(QString, link);
        QFETCH(QString, href);
        AboutDeviceDialog dialog(&settings, nullptr);
        QSignalSpy log(&dialog, &AboutDeviceDialog::logger);
        QVERIFY(log.isValid());
        device_t d = sampleDevice();
        d.link = link;
        dialog.setDeviceInfo(d);
        auto *label = child<QLabel>(dialog, "linkLabel");
        if (href.isEmpty()) {
            QCOMPARE(label->text(), QString());
            QCOMPARE(log.count(), 1);
            // The message quotes the link exactly as the device gave it, not a normalised form.
            QCOMPARE(log.constFirst().constFirst().toString(),
                     QStringLiteral("[INFO][AboutDeviceDialog] Product link \"%1\" is not shown: only http and https "
                                    "addresses are opened.")
                         .arg(link));
        } else {
            // One arg() call is all this text can take: after href is inserted, the %22 of the
            // quote row would look like a further place marker to a second call.
            QCOMPARE(label->text(), QStringLiteral("<a href=\"%1\" style=\"color: #fff;\">Product page</a>").arg(href));
            QCOMPARE(log.count(), 0);
        }
    }

    // A delay outside the range moves to the nearer bound: 150 in 200..400 becomes 200, and 1000
    // in 50..500 becomes 500. When the bounds are inverted the lower one wins, so 300 with
    // 500..100 is shown as 500.
    void delayIsClamped_data()
    {
        QTest::addColumn<int>("stored"); // -1: nothing stored
        QTest::addColumn<uint>("min");
        QTest::addColumn<uint>("max");
        QTest::addColumn<int>("shown");
        QTest::newRow("default below range") << -1 << 200u << 400u << 200;
        QTest::newRow("150 below 200..400") << 150 << 200u << 400u << 200;
        QTest::newRow("1000 above 50..500") << 1000 << 50u << 500u << 500;
        QTest::newRow("inside") << 300 << 50u << 500u << 300;
        QTest::newRow("at the maximum") << 500 << 50u << 500u << 500;
        QTest::newRow("at the minimum") << 50 << 50u << 500u << 50;
        QTest::newRow("inverted range") << 300 << 500u << 100u << 500;
    }
    void delayIsClamped()
    {
        QFETCH(int, stored);
        QFETCH(uint, min);
        QFETCH(uint, max);
        QFETCH(int, shown);
        // With -1 the setting stays absent, and the dialog has to start from the default that the
        // settings supply.
        if (stored >= 0)
            settings.setComCommandsDelay(uint(stored));
        AboutDeviceDialog dialog(&settings, nullptr);
        device_t d = sampleDevice();
        d.minCommandDelayMs = min;
        d.maxCommandDelayMs = max;
        dialog.setDeviceInfo(d);

        auto *spin = child<QSpinBox>(dialog, "comPortDelaySpinBox");
        QCOMPARE(spin->value(), shown);
        // The label repeats both bounds as the device gives them, so the inverted row reads "From
        // 500 to 100 ms" although the spin box starts at 500.
        QCOMPARE(spin->minimum(), int(min));
        QCOMPARE(child<QLabel>(dialog, "comPortDelayLimitsLabel")->text(),
                 QStringLiteral("From %1 to %2 ms").arg(min).arg(max));
        // Filling alone stores nothing.
        QCOMPARE(settings.store().contains(QLatin1String(SettingsKeys::comCommandsDelay)), stored >= 0);
    }

    // Stored is what the spin box shows, not what was read: 150 is displayed as 200 because of the
    // range 200..400, and OK without any typing writes 200 back.
    void okStoresTheDelay()
    {
        settings.setComCommandsDelay(150);
        AboutDeviceDialog dialog(&settings, nullptr);
        device_t d = sampleDevice();
        d.minCommandDelayMs = 200;
        d.maxCommandDelayMs = 400;
        dialog.setDeviceInfo(d);
        // The window hands the stored pause on to the link when told.
        QSignalSpy saved(&dialog, &AboutDeviceDialog::commandsDelaySaved);
        QVERIFY(saved.isValid());
        dialog.show();
        child<QPushButton>(dialog, "okButton")->click();
        QVERIFY(dialog.isHidden());
        QCOMPARE(settings.getComCommandsDelay(), 200u);
        QCOMPARE(saved.count(), 1);

        // The dialog is shown again without a new fill, so saving has to work more than once for
        // one device.
        dialog.show();
        child<QSpinBox>(dialog, "comPortDelaySpinBox")->setValue(350);
        child<QPushButton>(dialog, "okButton")->click();
        QCOMPARE(settings.getComCommandsDelay(), 350u);
        QCOMPARE(saved.count(), 2);
    }

    // Both 300 and 700 lie inside the sample range 50..1000, so clamping cannot hide a value that
    // was stored or kept by mistake.
    void cancelStoresNothing()
    {
        settings.setComCommandsDelay(300);
        AboutDeviceDialog dialog(&settings, nullptr);
        dialog.setDeviceInfo(sampleDevice());
        QSignalSpy saved(&dialog, &AboutDeviceDialog::commandsDelaySaved);
        QVERIFY(saved.isValid());
        dialog.show();
        auto *spin = child<QSpinBox>(dialog, "comPortDelaySpinBox");
        spin->setValue(700);
        child<QPushButton>(dialog, "cancelButton")->click();
        QVERIFY(dialog.isHidden());
        QCOMPARE(settings.getComCommandsDelay(), 300u);
        QCOMPARE(saved.count(), 0);
        // The typed value stays until the next fill.
        QCOMPARE(spin->value(), 700);
        // A fill reads the settings afresh, which is how the abandoned 700 gives way to the stored
        // 300.
        dialog.setDeviceInfo(sampleDevice());
        QCOMPARE(spin->value(), 300);
    }
};

// Widgets need the QApplication that this macro creates. The moc file is included below because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_DeviceDialogs)
#include "tst_devicedialogs.moc"
