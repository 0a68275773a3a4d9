/*
 * Checks AppSettings against a real QSettings store in the test's own folder: where it lies, what
 * a fresh store gives, and what survives a write. Values are set through one object and read
 * through another or straight from store(), so a setter that only changed its own object would be
 * caught. Board objects built on a shared one keep some keys to themselves and pass the rest on to
 * its store. The last test moves the store to a temporary folder to see how an unusable settings
 * file is reported.
 */
#include "settings/appsettings.h"

#include <QMetaMethod>
#include <QSerialPortInfo>
#include <QtTest>

class tst_AppSettings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, so each starts from an
    // empty store whatever the one before it wrote. The sync carries the clearing out to the file
    // at once.
    void init()
    {
        AppSettings settings;
        settings.store().clear();
        settings.store().sync();
    }

    // These four together choose the settings file. A change to one of them would make the program
    // look elsewhere, and settings saved earlier would seem lost.
    void storeLocation()
    {
        AppSettings settings;
        QCOMPARE(settings.store().organizationName(), QStringLiteral("OstrelElectronics"));
        QCOMPARE(settings.store().applicationName(), QStringLiteral("Lumatic"));
        QCOMPARE(settings.store().scope(), QSettings::UserScope);
        QCOMPARE(settings.store().format(), QSettings::NativeFormat);
        // The test's own store, never the user's.
        QVERIFY(settings.store().fileName().startsWith(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))));
    }

    void defaultsInAFreshStore()
    {
        AppSettings settings;
        // The default port depends on the machine: the first one listed, or an empty string where
        // there is none. So the expected value is worked out here from the same list.
        const auto ports = QSerialPortInfo::availablePorts();
        QCOMPARE(settings.getComPort(), ports.isEmpty() ? QString() : ports.first().portName());
        QCOMPARE(settings.getComBaudrate(), 115200u);
        QCOMPARE(settings.getComStopBits(), 1);
        QCOMPARE(settings.getComCommandsDelay(), 150u);
        QCOMPARE(settings.getComAutoconnectFlag(), false);
        QCOMPARE(settings.getTemperatureSymbol(), QStringLiteral("C"));
        QCOMPARE(settings.getCompactModeFlag(), false);
        QCOMPARE(settings.getHideControlsFlag(), false);
        QCOMPARE(settings.getKeepCheckboxesFlag(), true);
        QCOMPARE(settings.getLastSelectedDeviceId(), 16u);
        QCOMPARE(settings.getRecentOpenFiles(), QList<QVariant>());
        QCOMPARE(settings.getLastSaveDirectory(), QDir::homePath());
        QCOMPARE(settings.getWindowPosition(), QPoint(-1, -1));
        // Reading a default writes nothing back.
        QCOMPARE(settings.store().allKeys(), QStringList());
    }

    void roundTrips()
    {
        // The numbers and flags set here differ from their defaults (a delay of 40 against 150,
        // keep check boxes off against on), so a getter that fell back to its default would fail
        // below.
        AppSettings writer;
        writer.setComPort(QStringLiteral("/dev/ttyUSB3"));
        writer.setComBaudrate(921600);
        writer.setComStopBits(2);
        writer.setComCommandsDelay(40);
        writer.setComAutoconnectFlag(true);
        writer.setTemperatureSymbol(QStringLiteral("F"));
        writer.setCompactModeFlag(true);
        writer.setHideControlsFlag(true);
        writer.setKeepCheckboxesFlag(false);
        writer.setLastSelectedDeviceId(0x0A1B);
        writer.setRecentOpenFiles({QStringLiteral("/tmp/a.msf"), QStringLiteral("/tmp/b.msf")});
        writer.setLastSaveDirectory(QStringLiteral("/tmp/settings"));
        // Window coordinates can be negative, as on a screen left of or above the main one, so the
        // sign has to survive.
        writer.setWindowPosition(QPoint(12, -3));

        // No cached copy: another object sees every value at once, and so
        // does a fresh one after the first is gone.
        for (int pass = 0; pass < 2; ++pass) {
            // The first pass reads before the test calls sync(), the second after it, so the
            // values must hold both while fresh and once written out.
            AppSettings reader;
            QCOMPARE(reader.getComPort(), QStringLiteral("/dev/ttyUSB3"));
            QCOMPARE(reader.getComBaudrate(), 921600u);
            QCOMPARE(reader.getComStopBits(), 2);
            QCOMPARE(reader.getComCommandsDelay(), 40u);
            QCOMPARE(reader.getComAutoconnectFlag(), true);
            QCOMPARE(reader.getTemperatureSymbol(), QStringLiteral("F"));
            QCOMPARE(reader.getCompactModeFlag(), true);
            QCOMPARE(reader.getHideControlsFlag(), true);
            QCOMPARE(reader.getKeepCheckboxesFlag(), false);
            QCOMPARE(reader.getLastSelectedDeviceId(), 0x0A1Bu);
            QCOMPARE(reader.getRecentOpenFiles(),
                     (QList<QVariant>{QStringLiteral("/tmp/a.msf"), QStringLiteral("/tmp/b.msf")}));
            QCOMPARE(reader.getLastSaveDirectory(), QStringLiteral("/tmp/settings"));
            QCOMPARE(reader.getWindowPosition(), QPoint(12, -3));
            writer.store().sync();
        }

        // The keys, spelled as the store has always had them.
        QCOMPARE(writer.store().allKeys().size(), 13);
        // Literals rather than the SettingsKeys constants: a constant that changed would take a
        // test built on it along, while users' files still held the old key. With the count of 13,
        // one for each setter called above, the list also shows that no setter writes an extra
        // key.
        for (const char *key : {"userSettings/comPort/port", "userSettings/comPort/baudRate",
                                "userSettings/comPort/stopBits", "userSettings/comPort/commandsDelay",
                                "userSettings/comPort/autoConnect", "userSettings/temperatureSymbol",
                                "userSettings/compactModeStatus", "userSettings/HideControlsFlag",
                                "userSettings/keepCheckboxes", "userSettings/lastSelectedDeviceId",
                                "lastOpenedFiles", "lastUsedDirectory", "window/position"})
            QVERIFY2(writer.store().contains(QLatin1String(key)), key);
    }

    // Two boards of one run: each its own port, rate, stop bits, Autoconnect
    // and model chosen, none of them written to the store; until a board has
    // its own, it reads the store's. Everything else is the store's, both
    // ways.
    void boardSettingsKeepTheirLineApart()
    {
        AppSettings shared;
        shared.setComPort(QStringLiteral("/dev/ttyS0"));
        shared.setComBaudrate(57600);
        shared.setComStopBits(2);
        // Both boards work on the store of shared, so it has to outlive them; as later locals they
        // are destroyed first.
        AppSettings a(&shared);
        AppSettings b(&shared);
        QVERIFY(a.isBoardScope() && !shared.isBoardScope());
        // Compares addresses: the board uses the very same store object, not a second one on the
        // same file.
        QCOMPARE(&a.store(), &shared.store());
        QCOMPARE(a.getComPort(), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(a.getComBaudrate(), 57600u);

        // The fallback goes key by key. Board a sets a rate but no stop bits, so it has 9600 with
        // the store's 2; b sets stop bits but no rate, so it has 1 with the store's 57600.
        a.setComPort(QStringLiteral("/dev/ttyUSB0"));
        a.setComBaudrate(9600);
        a.setComAutoconnectFlag(true);
        a.setLastSelectedDeviceId(0x0A1B);
        b.setComPort(QStringLiteral("/dev/ttyUSB1"));
        b.setComStopBits(1);
        b.setLastSelectedDeviceId(0x0300);
        QCOMPARE(a.getComPort(), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(b.getComPort(), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(a.getComBaudrate(), 9600u);
        QCOMPARE(b.getComBaudrate(), 57600u);
        QCOMPARE(a.getComStopBits(), 2);
        QCOMPARE(b.getComStopBits(), 1);
        QCOMPARE(a.getComAutoconnectFlag(), true);
        // Neither b nor the store has this key, so b gets the default; the true set on a must not
        // show here.
        QCOMPARE(b.getComAutoconnectFlag(), false);
        QCOMPARE(a.getLastSelectedDeviceId(), 0x0A1Bu);
        QCOMPARE(b.getLastSelectedDeviceId(), 0x0300u);
        // The line's readers see the same (the session builds the link's
        // line from these keys).
        QCOMPARE(b.value(QLatin1String(SettingsKeys::comPort)).toString(), QStringLiteral("/dev/ttyUSB1"));

        // The store is as it was.
        QCOMPARE(shared.getComPort(), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(shared.getComBaudrate(), 57600u);
        QCOMPARE(shared.getComStopBits(), 2);
        QCOMPARE(shared.getComAutoconnectFlag(), false);
        // Looks for the key itself, since a getter would answer with a default and not tell that
        // the key is missing.
        QVERIFY(!shared.store().contains(QLatin1String(SettingsKeys::lastSelectedDeviceId)));

        // The rest is shared: a pause or a temperature scale set through one
        // board is the store's and every board's.
        a.setComCommandsDelay(40);
        b.setTemperatureSymbol(QStringLiteral("F"));
        QCOMPARE(shared.getComCommandsDelay(), 40u);
        QCOMPARE(b.getComCommandsDelay(), 40u);
        QCOMPARE(a.getTemperatureSymbol(), QStringLiteral("F"));
        // Read from the store directly, to show that the value set through b was written there and
        // is not just passed between the objects.
        QCOMPARE(shared.store().value(QLatin1String(SettingsKeys::temperatureSymbol)).toString(), QStringLiteral("F"));
    }

    // A default stands in for a missing key only. A key that holds text which is no number reads
    // as 0, not as 115200 or 150, so code that uses these getters can meet a 0.
    void nonNumericValuesReadAsZero()
    {
        AppSettings settings;
        settings.store().setValue(QLatin1String(SettingsKeys::comBaudRate), QStringLiteral("fast"));
        settings.store().setValue(QLatin1String(SettingsKeys::comCommandsDelay), QStringLiteral("soon"));
        QCOMPARE(settings.getComBaudrate(), 0u);
        QCOMPARE(settings.getComCommandsDelay(), 0u);
        // A stop-bit count other than 1 or 2 is kept as it is.
        settings.setComStopBits(3);
        QCOMPARE(settings.getComStopBits(), 3);
    }

    void lastSaveDirectoryDefaultArgument()
    {
        AppSettings settings;
        // Another path goes in first, so that the call without an argument has something to
        // replace.
        settings.setLastSaveDirectory(QStringLiteral("/somewhere"));
        settings.setLastSaveDirectory();
        // Asks the store, not the getter: the getter gives the home folder for a missing key too
        // and would pass even if nothing had been written.
        QCOMPARE(settings.store().value(QLatin1String(SettingsKeys::lastUsedDirectory)).toString(), QDir::homePath());
        // Through the meta-object too, as a signal without an argument reaches it.
        settings.setLastSaveDirectory(QStringLiteral("/somewhere"));
        // Finds a method by name and argument list, and returns false if there is none without
        // arguments. It works because moc lists a slot with a default argument a second time
        // without it, as slotOrder() shows. Within one thread the call is direct, so the result
        // can be compared at once.
        QVERIFY(QMetaObject::invokeMethod(&settings, "setLastSaveDirectory"));
        QCOMPARE(settings.getLastSaveDirectory(), QDir::homePath());
    }

    void removeRecentOpenFiles_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QStringList>("left");
        const QString a = QStringLiteral("/data/A.msf");
        const QString b = QStringLiteral("/data/b.msf");
        // Every match goes, not just the first: a, b, a leaves b.
        QTest::newRow("present twice") << QStringList{a, b, a} << a << QStringList{b};
        // Paths are compared with their case, since A.msf and a.msf can be two files.
        QTest::newRow("differs in case") << QStringList{a, b} << QStringLiteral("/data/a.msf") << QStringList{a, b};
        QTest::newRow("absent") << QStringList{a, b} << QStringLiteral("/data/c.msf") << QStringList{a, b};
        QTest::newRow("last one") << QStringList{b} << b << QStringList{};
    }
    void removeRecentOpenFiles()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, removed);
        QFETCH(QStringList, left);
        AppSettings settings;
        // The setting is a list of QVariant, so the strings are wrapped here and unwrapped again
        // below for the comparison.
        QList<QVariant> list;
        for (const QString &path : stored)
            list << path;
        settings.setRecentOpenFiles(list);
        settings.removeRecentOpenFiles(removed);
        QStringList result;
        for (const QVariant &entry : settings.getRecentOpenFiles())
            result << entry.toString();
        QCOMPARE(result, left);
    }

    void slotOrder()
    {
        const QMetaObject &meta = AppSettings::staticMetaObject;
        QStringList slotNames;
        // methodOffset() is the index of the first method of AppSettings itself; those before it
        // are inherited from QObject.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public)
                slotNames << QString::fromLatin1(method.methodSignature());
        }
        // moc numbers slots in the order they are declared, so moving one or adding one in between
        // shifts the list and fails here. A default argument adds a shorter entry right after the
        // full one, as with setLastSaveDirectory.
        const QStringList expected{
            QStringLiteral("setComBaudrate(uint)"),
            QStringLiteral("setComPort(QString)"),
            QStringLiteral("setComAutoconnectFlag(bool)"),
            QStringLiteral("setComCommandsDelay(uint)"),
            QStringLiteral("setTemperatureSymbol(QString)"),
            QStringLiteral("setCompactModeFlag(bool)"),
            QStringLiteral("setRecentOpenFiles(QVariantList)"), // the meta-object's name of QList<QVariant>
            QStringLiteral("setLastSaveDirectory(QString)"),
            QStringLiteral("setLastSaveDirectory()"),
            QStringLiteral("setLastSelectedDeviceId(uint)"),
            QStringLiteral("setHideControlsFlag(bool)"),
            QStringLiteral("removeRecentOpenFiles(QString)"),
            QStringLiteral("setWindowPosition(QPoint)"),
            QStringLiteral("setComStopBits(int)"),
            QStringLiteral("setKeepCheckboxesFlag(bool)"),
        };
        // The update address, recent ports, recent recipes and window places
        // come after the ones the program has always had.
        QCOMPARE(slotNames.mid(0, expected.size()), expected);
        // Compares the whole remainder, so a slot added to the class must be added here too.
        QCOMPARE(slotNames.mid(expected.size()),
                 (QStringList{QStringLiteral("setUpdateInfoUrl(QString)"), QStringLiteral("setRecentPorts(QStringList)"),
                              QStringLiteral("setRecentRecipes(QStringList)"),
                              QStringLiteral("setWindowGeometry(QString,QRect)")}));
        // The total counts signals, non-public slots and invokable methods as well; it equals the
        // number of public slots only if the class declares none of those.
        QCOMPARE(meta.methodCount() - meta.methodOffset(), slotNames.size()); // no signals
    }

    void storeProblemsAreNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("sound") << "file" << QString();
        // The %1 is filled in by the test, because the path lies in a temporary folder known only
        // at run time.
        QTest::newRow("a folder") << "folder" << "Settings file %1 is a folder: the settings are not kept.";
        QTest::newRow("binary junk") << "junk"
                                     << "Settings file %1 is not a settings file: its contents are ignored "
                                        "and replaced when a setting is saved.";
    }
    void storeProblemsAreNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        // A store in a folder of its own: a file the process has read before
        // is not read again while the program's own store object holds it.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString defaultHome = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
        // Affects only QSettings objects created from now on, so it must come before the
        // AppSettings below.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        // Built from the organisation and application names that storeLocation() checks; with
        // other names the file made here would not be the one opened.
        const QString path = home.path() + QStringLiteral("/OstrelElectronics/Lumatic.conf");
        // A folder takes the very name of the settings file, so the file can be neither read nor
        // created.
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/OstrelElectronics")));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The literal is split after \x7f because a hex escape takes in every hex digit that
            // follows, and E is one. The bytes contain nulls, so the length comes from sizeof,
            // less the closing null, rather than from a search for the end.
            static const char header[] = "\x7f" "ELF\x02\x01\x00\x00[\x00\x13\x88\xff\xfe";
            if (kind == QLatin1String("junk"))
                file.write(QByteArray(header, sizeof header - 1).repeated(64));
            else
                file.write("[userSettings]\ncompactModeStatus=true\n");
        }

        // Created only now, with the path redirected and the file or folder in place, so that its
        // store finds them when it opens.
        AppSettings settings;
        const QString found = settings.storeProblem();
        // Put back before the comparisons, since a failed QCOMPARE returns at once and later tests
        // would be left on a folder that is deleted with home. The store already open keeps its
        // path, as the next line confirms.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, defaultHome);
        QCOMPARE(settings.store().fileName(), path);
        // A sound file must give an empty text, so the path is filled in only where a message is
        // expected.
        QCOMPARE(found, problem.isEmpty() ? QString() : problem.arg(QDir::toNativeSeparators(path)));
        // An empty problem alone would not show that the file was read. It sets compact mode to
        // true, and the default is false, so true can only come from the file.
        if (kind == QLatin1String("file"))
            QCOMPARE(settings.getCompactModeFlag(), true);
    }
};

// Supplies a main() with a QCoreApplication, so the tests run without a display. The .moc file is
// included because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(tst_AppSettings)
#include "tst_appsettings.moc"
