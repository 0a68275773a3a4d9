// Opening the operator's files: only regular files, and never blocking on a
// FIFO or a device. Each case here would hang in open() without the check.

#include "files/filewrite.h"
#include "files/userfile.h"

#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

class tst_UserFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString makeFifo(const QString &name)
    {
        const QString path = dir.filePath(name);
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            return QString();
        return path;
    }

private slots:
    // Every way of opening, against every kind of file: a regular file
    // opens, anything else is refused with what it is, at once.
    void onlyRegularFilesOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal"); // empty: opens
        QTest::newRow("regular") << "regular" << "";
        QTest::newRow("FIFO") << "fifo" << "Not a regular file (a FIFO)";
        QTest::newRow("FIFO with a reader") << "fifo with reader" << "Not a regular file (a FIFO)";
        QTest::newRow("folder") << "folder" << "Not a regular file (a folder)";
        QTest::newRow("character device") << "/dev/null" << "Not a regular file (a character device)";
        QTest::newRow("link to a FIFO") << "link" << "Not a regular file (a FIFO)";
    }
    void onlyRegularFilesOpen()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        static int n = 0;
        QString path = dir.filePath(QStringLiteral("file%1").arg(++n));
        int readerFd = -1;
        if (kind == QLatin1String("regular")) {
            QVERIFY(writeFile(path, "old\n"));
        } else if (kind.startsWith(QLatin1String("fifo"))) {
            path = makeFifo(QStringLiteral("fifo%1").arg(n));
            QVERIFY(!path.isEmpty());
            // A reader makes a FIFO open for writing at once: the type still
            // refuses it.
            if (kind == QLatin1String("fifo with reader"))
                readerFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder%1").arg(n)));
            path = dir.filePath(QStringLiteral("folder%1").arg(n));
        } else if (kind == QLatin1String("link")) {
            const QString fifo = makeFifo(QStringLiteral("target%1").arg(n));
            QVERIFY(QFile::link(fifo, path));
        } else {
            path = kind;
        }

        for (int way = 0; way < 3; ++way) {
            QFile file(path);
            QString error;
            UserFile::Outcome outcome = UserFile::Outcome::Failed;
            if (way == 0)
                outcome = UserFile::openForReading(file, QIODevice::Text, &error);
            else if (way == 1)
                outcome = UserFile::openForAppending(file, &error);
            else if (kind != QLatin1String("regular"))
                outcome = UserFile::createNew(file, &error);
            else
                continue; // creating over a regular file: below
            if (refusal.isEmpty()) {
                QCOMPARE(outcome, UserFile::Outcome::Opened);
                QVERIFY(file.isOpen());
                continue;
            }
            // createNew meets the name taken before it looks at the type.
            if (way == 2) {
                QCOMPARE(outcome, UserFile::Outcome::Exists);
            } else {
                QCOMPARE(outcome, UserFile::Outcome::NotRegular);
                QCOMPARE(error, refusal);
            }
            QVERIFY(!file.isOpen());
        }
        if (readerFd >= 0)
            ::close(readerFd);
        if (kind != QLatin1String("/dev/null"))
            QCOMPARE(UserFile::kindOf(path) == UserFile::Kind::Regular, refusal.isEmpty());
    }

    // A new file is made only where nothing is: an existing one is never
    // truncated.
    void createNewNeverTouchesAnExistingFile()
    {
        const QString path = dir.filePath(QStringLiteral("taken.csv"));
        QVERIFY(writeFile(path, "keep me\n"));
        QFile file(path);
        QString error;
        QCOMPARE(UserFile::createNew(file, &error), UserFile::Outcome::Exists);
        QCOMPARE(readAll(path), QByteArray("keep me\n"));

        const QString freshPath = dir.filePath(QStringLiteral("fresh.csv"));
        QFile fresh(freshPath);
        QCOMPARE(UserFile::createNew(fresh, &error), UserFile::Outcome::Opened);
        QVERIFY(FileWrite::writeAll(fresh, "row\r\n", &error));
        QCOMPARE(readAll(freshPath), QByteArray("row\r\n"));
    }

    // Appending keeps what is there and adds at the end.
    void appendingKeepsTheContent()
    {
        const QString path = dir.filePath(QStringLiteral("append.log"));
        QVERIFY(writeFile(path, "one\n"));
        QFile file(path);
        QString error;
        QCOMPARE(UserFile::openForAppending(file, &error), UserFile::Outcome::Opened);
        QVERIFY(FileWrite::writeAll(file, "two\n", &error));
        QCOMPARE(readAll(path), QByteArray("one\ntwo\n"));
    }

    void missingFileSaysWhy()
    {
        QFile file(dir.filePath(QStringLiteral("none/x.msf")));
        QString error;
        QCOMPARE(UserFile::openForReading(file, {}, &error), UserFile::Outcome::Failed);
        QCOMPARE(error, qt_error_string(ENOENT));
    }
};

QTEST_GUILESS_MAIN(tst_UserFile)
#include "tst_userfile.moc"
