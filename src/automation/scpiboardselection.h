#pragma once

#include "automation/scpiinstrument.h"
#include "automation/scpiparser.h"

#include <QStringList>

// SCPI's channel selection over the boards one command server serves:
//   INSTrument:CATalog?        "ttyUSB0","ttyUSB1"   the boards' names
//   INSTrument[:SELect] "name"                       this client's following
//                                                    commands go to that board
//   INSTrument[:SELect]?       "ttyUSB1"             the board they go to
// Names compare ignoring letter case (the command line allows no two that
// differ in case only). An unknown name is -224, "Illegal parameter value",
// as an unknown parameter's is, and the selection stays as it was.
namespace ScpiBoardSelection {

bool handles(const Scpi::Command &command);
// selected: the client's board, an index into boards.
ScpiInstrument::Result run(const Scpi::Command &command, const QStringList &boards, int *selected);

} // namespace ScpiBoardSelection
