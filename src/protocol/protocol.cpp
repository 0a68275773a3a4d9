/*
 * Builds the request texts for the board and takes its replies apart, as plain functions on
 * strings. They keep no state between calls; what they share is a handful of constant codes and
 * texts. A request is put together from a kind letter, a code and a value, without a closing
 * carriage return. A reply is cut by position in parseReply, and errorDetailLine words the
 * resulting Reply for the console. Input that does not fit raises no error: it ends as an empty
 * text, a zero or false.
 */
#include "protocol/protocol.h"

const QString laserStateCode = QStringLiteral("0700");
const QString tecStateCode = QStringLiteral("0A1A");
const QString stopLaserCommand = QStringLiteral("P") + QStringLiteral("0700 0010");
const QString stopTecCommand = QStringLiteral("P0A1A 0010");
// The board's error code is the index, so the order counts: code 1 gives the second text.
const QStringList deviceErrorTexts = {QStringLiteral("Buffer of device was overloaded"),
                                      QStringLiteral("Device received wrong command")};

namespace Protocol {

namespace {
// A text that ends before the position gives an empty piece, which does not parse and ends as 0.
// Callers cannot tell that from a real 0000.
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

QString readRequestCode(const QString &request)
{
    if (request.size() != 5 || request.at(0) != QLatin1Char(readKind))
        return QString();
    const QString code = request.mid(1);
    return isHexWord(code) ? code : QString();
}

QString identificationRequest()
{
    // Padded to four digits, since 0x0702 would otherwise come out as 702.
    return QStringLiteral("%1%2").arg(QLatin1Char(readKind)).arg(identificationRegister, 4, 16, QLatin1Char('0'));
}

// For raw -2 the mask leaves 0xfffe, so code 0A1A gives "P0A1A fffe"; 65536 wraps to 0000.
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

// Case counts: "P0A1A 0010" matches, "P0a1a 0010" does not.
bool isStopCommand(const QString &requestWithoutCr)
{
    return requestWithoutCr == stopLaserCommand || requestWithoutCr == stopTecCommand;
}

bool isHexWord(const QString &text)
{
    if (text.size() != 4)
        return false;
    for (const QChar c : text) {
        const auto u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
        if (!hex)
            return false;
    }
    return true;
}

bool sameCode(const QString &code, const QString &other)
{
    // A case-insensitive compare never matches strings of different lengths.
    if (code.size() != other.size())
        return false;
    for (int i = 0; i < code.size(); ++i) {
        const unsigned a = code.at(i).unicode();
        const unsigned b = other.at(i).unicode();
        if (a == b)
            continue;
        // Beyond ASCII the bit test below does not hold, so the full compare decides for the whole
        // text.
        if (a >= 0x80 || b >= 0x80)
            return code.compare(other, Qt::CaseInsensitive) == 0;
        // Bit 0x20 is what separates 'A' (0x41) from 'a' (0x61). It also joins pairs that are no
        // letters, such as '@' (0x40) and '`' (0x60), hence the range test.
        const unsigned lower = a | 0x20;
        if (lower != (b | 0x20) || lower < 'a' || lower > 'z')
            return false;
    }
    return true;
}

Reply parseReply(const QString &reply)
{
    Reply r;
    r.kind = reply.isEmpty() ? QChar() : reply.at(0);
    r.codeText = reply.mid(1, 4);
    r.code = hexField(reply, 1);
    r.value = hexField(reply, 6);
    r.valueText = reply.mid(6, 4);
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

QString shownText(const QString &text, int maxChars)
{
    QString shown;
    // The cut comes before the spelling out, so maxChars counts characters of the original; the
    // result can be longer, as one tab becomes two characters.
    for (const QChar c : text.left(maxChars)) {
        if (c == QLatin1Char('\r'))
            shown += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            shown += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            shown += QLatin1String("\\t");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                 || c.category() == QChar::Other_Surrogate || c.category() == QChar::Other_NotAssigned)
            shown += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    if (text.size() > maxChars)
        shown += QLatin1String("...");
    return shown;
}

QString errorDetailLine(const Reply &reply, const QString &replyText)
{
    const QString text = deviceErrorText(reply.code);
    if (!text.isEmpty())
        return QStringLiteral("[Error]:") + text + QLatin1Char(' ') + replyText;
    return QStringLiteral("[Error]: ") + replyText;
}

} // namespace Protocol
