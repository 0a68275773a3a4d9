#include "controls/theme.h"
#include "session/devicesession.h"
#include <QWidget>
