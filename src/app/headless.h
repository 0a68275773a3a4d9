#pragma once

// The program's headless entry: the application object, the command line,
// the rack of boards, their publishing (MQTT, metrics) and the runner; the
// exit status.
int runHeadless(int argc, char **argv);
