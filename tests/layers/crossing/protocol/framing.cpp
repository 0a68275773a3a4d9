#include "protocol/protocol.h"
#include "mainwindow/mainwindow.h"
