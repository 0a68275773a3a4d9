// The update information fetched over the network: version and link, and
// the address that updating may hand to the desktop.
#include "update/updateinfo.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const UpdateInfo::Info info = UpdateInfo::parse(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    (void)info.isNewer();
    const QUrl url = UpdateInfo::openableUrl(info.link);
    // Only web addresses are ever opened.
    if (url.isValid() && url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        __builtin_trap();
    return 0;
}
