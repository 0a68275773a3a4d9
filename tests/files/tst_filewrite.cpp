// Writing the program's files on a disk that fills up: the old content stays
// whole, and the failure says why in the system's words.

#include "files/filewrite.h"
#include "files/userfile.h"

#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString fileTooLarge = qt_error_string(EFBIG);
} // namespace

class tst_FileWrite : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // A preset or an option file replaced on a full disk: the new content
    // does not fit, the old file stays as it was and no temporary file is
    // left beside it.
    void replacingOnAFullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("text");
        QTest::newRow("text") << true;
        QTest::newRow("binary") << false;
    }
    void replacingOnAFullDiskKeepsTheOldFile()
    {
        QFETCH(bool, text);
        const QString path = dir.filePath(text ? QStringLiteral("good.msf") : QStringLiteral("plot.png"));
        const QByteArray old = "DEVICE:0A1B\n0100:03E8\n";
        QString error;
        QVERIFY2(FileWrite::replaceContent(path, old, text, &error), qPrintable(error));
        QCOMPARE(readAll(path), old);

        QByteArray bigger;
        for (int i = 0; i < 400; ++i)
            bigger += "0300:1388\n";
        {
            TestSupport::FileSizeLimit full(1024);
            QVERIFY(full.isActive());
            QVERIFY(!FileWrite::replaceContent(path, bigger, text, &error));
        }
        QCOMPARE(error, fileTooLarge);
        QCOMPARE(readAll(path), old);
        const QString name = QFileInfo(path).fileName();
        QCOMPARE(QDir(dir.path()).entryList({name + QLatin1Char('*')}, QDir::Files), QStringList{name});

        // With room again the new content replaces the old whole.
        QVERIFY2(FileWrite::replaceContent(path, bigger, text, &error), qPrintable(error));
        QCOMPARE(readAll(path), bigger);
    }

    // A short write is no error to the system; the reason comes with the
    // next call, and that is what is reported (not Qt's "Unknown error").
    void shortWriteReportsTheSystemsReason()
    {
        QFile file(dir.filePath(QStringLiteral("run.csv")));
        QString error;
        QCOMPARE(UserFile::createNew(file, &error), UserFile::Outcome::Opened);
        qint64 written = -1;
        {
            TestSupport::FileSizeLimit full(100);
            QVERIFY(!FileWrite::writeAll(file, QByteArray(300, 'x'), &error, &written));
        }
        QCOMPARE(written, qint64(100));
        QCOMPARE(error, fileTooLarge);
    }

    // Whatever is at the name and is no regular file is not replaced.
    void specialFilesAreNotReplaced()
    {
        const QString fifo = dir.filePath(QStringLiteral("p.msf"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString error;
        QVERIFY(!FileWrite::replaceContent(fifo, "DEVICE:0A1B\n", true, &error));
        QCOMPARE(error, QStringLiteral("Not a regular file (a FIFO)"));
        QCOMPARE(UserFile::kindOf(fifo), UserFile::Kind::Fifo);
    }

    void failureTextNamesTheFile()
    {
        QCOMPARE(FileWrite::failureText(QStringLiteral("/data/run.csv"), QStringLiteral("No space left on device")),
                 QStringLiteral("Cannot write /data/run.csv: No space left on device"));
    }
};

QTEST_GUILESS_MAIN(tst_FileWrite)
#include "tst_filewrite.moc"
