#pragma once

class SafetySupervisor;
class ScpiInstrument;

// The safety supervisor's commands of the instrument interface, added to its
// instrument:
//
//   SAFEty:ALARm?          the number of alarms active or not acknowledged
//   SAFEty:ALARm:LIST?     their texts as quoted strings separated by ","
//                          ("" for none), oldest first
//   SAFEty:ACKnowledge     acknowledges every alarm (taken also while a
//                          recipe holds the writes: it writes nothing)
//   SAFEty:PERMit?         1 when the laser may be switched on now, else 0
//
// and the supervisor's refusals for the instrument's own writes: LASer ON,
// a REGister write or an OPTion with the laser's on command while the
// permit does not allow it fail with -221 and the reason.
namespace SafetyCommands {

void install(ScpiInstrument *instrument, SafetySupervisor *supervisor);

} // namespace SafetyCommands
