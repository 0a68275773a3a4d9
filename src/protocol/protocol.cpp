#include "protocol/protocol.h"

#include "app/globals.h"

namespace Protocol {

namespace {
quint16 hexField(const QString &text, int position)
{
    bool ok = false;
    const uint number = text.mid(position, 4).toUInt(&ok, 16);
    return ok ? static_cast<quint16>(number & 0xFFFF) : 0;
}
} // namespace

QString readRequest(const QString &code)
{
    return QLatin1Char(readKind) + code;
}

QString identificationRequest()
{
    return QStringLiteral("%1%2").arg(QLatin1Char(readKind)).arg(identificationRegister, 4, 16, QLatin1Char('0'));
}

QString writeRequest(const QString &code, int raw)
{
    // One multi-argument arg() so that a '%' in a code from the description
    // cannot be taken for a later placeholder.
    return QStringLiteral("%1%2 %3")
        .arg(QString(QLatin1Char(writeKind)), code,
             QStringLiteral("%1").arg(static_cast<uint>(raw) & 0xFFFFu, 4, 16, QLatin1Char('0')));
}

QString writeRequestText(const QString &code, const QString &valueText)
{
    return QLatin1Char(writeKind) + code + QLatin1Char(' ') + valueText;
}

bool isStopCommand(const QString &requestWithoutCr)
{
    return requestWithoutCr == stopLaserCommand || requestWithoutCr == stopTecCommand;
}

Reply parseReply(const QString &reply)
{
    Reply r;
    r.kind = reply.isEmpty() ? QChar() : reply.at(0);
    r.codeText = reply.mid(1, 4);
    r.code = hexField(reply, 1);
    r.value = hexField(reply, 6);
    return r;
}

Reply parseReply(const QByteArray &reply)
{
    return parseReply(QString::fromLatin1(reply));
}

QString sentLine(const QString &request)
{
    return QStringLiteral("-> ") + request;
}

QString receivedLine(const QString &reply)
{
    return QStringLiteral("<- ") + reply;
}

QString deviceErrorText(quint16 errorCode)
{
    return errorCode < deviceErrorTexts.size() ? deviceErrorTexts.at(errorCode) : QString();
}

QString errorDetailLine(const Reply &reply, const QString &replyText)
{
    const QString text = deviceErrorText(reply.code);
    if (!text.isEmpty())
        return QStringLiteral("[Error]:") + text + QLatin1Char(' ') + replyText;
    return QStringLiteral("[Error]: ") + replyText;
}

} // namespace Protocol
