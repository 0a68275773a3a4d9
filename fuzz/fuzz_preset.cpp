// Settings files (*.msf): the check that decides what a file may send, and
// the plain split into lines and requests.
#include "settings/presetcheck.h"
#include "settings/settingsfile.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const PresetCheck::Registers registers = [] {
        PresetCheck::Registers r;
        for (const char *code : {"0100", "0101", "0200", "0300", "0303", "0700", "0701", "0800", "0A1A"})
            r.known.insert(QLatin1String(code));
        for (const char *code : {"0100", "0200", "0300", "0800", "0700", "0A1A"})
            r.writable.insert(QLatin1String(code));
        r.laser = {QStringLiteral("0700")};
        r.tec = {QStringLiteral("0A1A")};
        return r;
    }();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const PresetCheck::Result result = PresetCheck::check(bytes, registers, 0x0A1B);
    (void)result.refusal(QStringLiteral("preset.msf"));
    (void)result.leftOutLines();
    (void)result.sentLine();
    // What may go out: write requests of four hex digits to writable
    // registers, never to a switch.
    for (const QString &request : result.requests) {
        if (request.size() != 10 || !registers.writable.contains(request.mid(1, 4))
            || registers.laser.contains(request.mid(1, 4)) || registers.tec.contains(request.mid(1, 4)))
            __builtin_trap();
    }

    const SettingsFile::Contents contents = SettingsFile::parse(QString::fromUtf8(bytes).split(QLatin1Char('\n')));
    (void)contents.verdictFor(0x0A1B);
    return 0;
}
