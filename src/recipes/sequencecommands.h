#pragma once

class RecipeRunner;
class ScpiInstrument;

// The recipe commands of the instrument interface, added to its instrument:
//
//   SEQuence:RUN "<file>"   starts a recipe (relative names from the working
//                           directory, *.scpi plain files up to 1 MiB); a
//                           refused recipe is the command's error, with its
//                           line and reason
//   SEQuence:STATe?         IDLE, RUNNING,<line>,<lines>, PAUSED,<line>,
//                           <lines>, DONE or ABORTED,"<reason>"
//   SEQuence:ABORt          ends the recipe safe; finishes once the laser's
//                           off command has gone out. Taken while a recipe
//                           holds the writes, and ahead of other clients'
//                           lines, as an off command.
namespace SequenceCommands {

void install(ScpiInstrument *instrument, RecipeRunner *runner);

} // namespace SequenceCommands
