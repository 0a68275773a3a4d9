// Instrument-interface input as a client sends it: the byte stream cut into
// command lines however it arrives, each line taken apart, and the test that
// lets a line go ahead of the others as an off line.
#include "automation/scpiinstrument.h"
#include "automation/scpilineframer.h"
#include "automation/scpiparser.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

bool sameEntries(const QList<ScpiLineFramer::Entry> &a, const QList<ScpiLineFramer::Entry> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).overrun != b.at(i).overrun || a.at(i).line != b.at(i).line)
            return false;
    }
    return true;
}

bool isWaitCommand(const Scpi::Command &command)
{
    return command.header == QLatin1String("*OPC") || (command.header == QLatin1String("*WAI") && !command.query);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the rest arrives: in pieces of 1 to 256 bytes.
    const int piece = data[0] + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size) - 1);

    ScpiLineFramer whole;
    const QList<ScpiLineFramer::Entry> entries = whole.feed(bytes);
    ScpiLineFramer pieces;
    QList<ScpiLineFramer::Entry> pieceEntries;
    for (int at = 0; at < bytes.size(); at += piece) {
        pieceEntries += pieces.feed(bytes.mid(at, piece));
        if (pieces.pendingBytes() > ScpiLineFramer::maxLineLength + 1)
            __builtin_trap();
    }
    // How the bytes arrive does not change the lines.
    if (!sameEntries(entries, pieceEntries) || whole.pendingBytes() != pieces.pendingBytes())
        __builtin_trap();

    for (const ScpiLineFramer::Entry &entry : entries) {
        if (entry.overrun)
            continue;
        if (entry.line.size() > ScpiLineFramer::maxLineLength || entry.line.contains('\n'))
            __builtin_trap();
        const Scpi::Line line = Scpi::parseLine(entry.line);
        // The error reply is one line of text.
        const QString reply = Scpi::errorReply(line.error, line.detail);
        for (const QChar c : reply) {
            if (c.unicode() < 0x20)
                __builtin_trap();
        }
        const bool off = ScpiInstrument::isOffLine(line);
        if (line.error != Scpi::Error::none) {
            if (off)
                __builtin_trap();
            continue;
        }
        // Only off commands and waits go ahead, and at least one off command.
        bool anyOff = false;
        for (const Scpi::Command &command : line.commands) {
            if (command.header.isEmpty() || command.header != command.header.toUpper())
                __builtin_trap();
            for (const Scpi::Parameter &parameter : command.parameters) {
                if (!parameter.quoted && (parameter.text.isEmpty() || parameter.text.contains(QLatin1Char(','))))
                    __builtin_trap();
                double value = 0;
                if (Scpi::parseNumber(parameter.text, &value) && !std::isfinite(value))
                    __builtin_trap();
                (void)Scpi::isHex4(parameter.text);
                (void)Scpi::quoted(parameter.text);
            }
            const bool isOff = ScpiInstrument::isOffCommand(command);
            anyOff = anyOff || isOff;
            if (off && !isOff && !isWaitCommand(command))
                __builtin_trap();
            (void)Scpi::headerMatches(QStringLiteral("PARameter:SETPoint"), command.header);
            (void)Scpi::headerMatches(QStringLiteral("REGister[:VALue]"), command.header);
        }
        if (off != (anyOff && [&line] {
                for (const Scpi::Command &command : line.commands) {
                    if (!ScpiInstrument::isOffCommand(command) && !isWaitCommand(command))
                        return false;
                }
                return true;
            }()))
            __builtin_trap();
    }
    return 0;
}
