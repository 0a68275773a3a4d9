#include "session/devicesession.h"
#include <QWidget>
