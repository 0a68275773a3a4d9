/*
 * Runs a virtual board for a test, optionally from a profile file, gives its port a link name and
 * reads back the requests it received. start() comes first, since the port name and the link refer
 * to the pseudo-terminal it opens.
 */
#include "boardfixture.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <atomic>

bool BoardFixture::start(const QString &profileFile)
{
    if (!profileFile.isEmpty()) {
        BoardProfile profile;
        if (!BoardProfile::fromFile(profileFile, &profile, &error))
            return false;
        boardObject.setProfile(profile);
    }
    return boardObject.open(&error);
}

BoardFixture::~BoardFixture()
{
    if (!link.isEmpty())
        QFile::remove(link);
}

QString BoardFixture::linkedPortName()
{
    if (link.isEmpty()) {
        static std::atomic<int> boards{0};
        // The counter is shared by the fixtures of a process, so two boards get different links:
        // tty-board-1, then tty-board-2.
        link = QDir::current().absoluteFilePath(QStringLiteral("tty-board-%1").arg(++boards));
        QObject::connect(&boardObject, &VirtualBoard::unplugged, &boardObject, [this] { QFile::remove(link); });
    }
    // link() fails when the name exists, so an earlier link is removed before each new one.
    QFile::remove(link);
    if (!QFile::link(portName(), link))
        qWarning("cannot link %s to %s", qPrintable(link), qPrintable(portName()));
    return link;
}

std::unique_ptr<BoardFixture> BoardFixture::running(const QString &profile)
{
    auto board = std::make_unique<BoardFixture>();
    const QString path = profile.isEmpty() ? QString()
                                           : TestSupport::sourceDir() + QStringLiteral("/profiles/") + profile
                                                 + QStringLiteral(".json");
    if (!board->start(path)) {
        qWarning("%s", qPrintable(board->errorString()));
        return nullptr;
    }
    return board;
}

BoardProfile BoardFixture::steadyProfile()
{
    BoardProfile profile = BoardProfile::builtIn();
    for (BoardRegister &reg : profile.registers) {
        reg.noise = 0;
        reg.follows.clear();
        reg.status.clear();
    }
    return profile;
}

QStringList BoardFixture::requestTexts() const
{
    QStringList texts;
    for (const VirtualBoard::Request &request : boardObject.requests())
        texts << QString::fromLatin1(request.text);
    return texts;
}

bool BoardFixture::waitForRequests(int count, int timeoutMs)
{
    // count is the board's total, not the number still to come: with 5 requests received, waiting
    // for 3 more means passing 8.
    return QTest::qWaitFor([&] { return boardObject.requests().size() >= count; }, timeoutMs);
}
