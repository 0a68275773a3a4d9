// Board replies as the link hands them on: taken apart by position and
// shown on the console.
#include "protocol/protocol.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const Protocol::Reply reply = Protocol::parseReply(bytes);
    const QString text = QString::fromLatin1(bytes);
    if (reply.isError())
        (void)Protocol::errorDetailLine(reply, text);
    (void)Protocol::receivedLine(text);
    (void)Protocol::deviceErrorText(reply.code);
    (void)Protocol::shownText(text);
    // A code that reads as four hex digits must give the number it spells.
    if (Protocol::isHexWord(reply.codeText) && reply.code != reply.codeText.toUInt(nullptr, 16))
        __builtin_trap();
    return 0;
}
