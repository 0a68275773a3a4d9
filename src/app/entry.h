#pragma once

#include <QString>
#include <QStringList>


// What the command line asks to be printed instead of starting: -h/--help
// (the usage of both modes) or --version. Read from the raw arguments, before
// any application object, so that it needs no display.
enum class InformationRequest { None, Help, Version };
InformationRequest informationRequested(int argc, char **argv);

// Prints what was asked for on stdout; returns the exit status (0).
int printInformation(InformationRequest request, int argc, char **argv);

// True when the arguments carry -d or --debug. Anything else on the command
// line is accepted silently.
bool debugOptionGiven(const QStringList &arguments);
