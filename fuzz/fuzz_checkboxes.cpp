// The file that keeps a model's option states ("cfgs/checkboxes_<id>.cfg").
#include "settings/checkboxfile.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// Every entry that parsing accepts is composed back into a line and the text is dropped, so an
// input counts as a finding only if it crashes one of the two directions.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QMap<QString, quint16> values = CheckboxFile::parseLines(text.split(QLatin1Char('\n')));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        (void)CheckboxFile::composeLine(it.key(), it.value());
    return 0;
}
