#include "station/station.h"

#include "automation/commandserver.h"
#include "automation/scpiinstrument.h"
#include "log/consolelogger.h"
#include "recording/csvrecorder.h"
#include "recording/trendfeed.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"

Station::Station(AppSettings *settings, QObject *parent)
    : QObject(parent)
    , appSettings(settings)
    // The first child, so that it goes first: what listens to it stays
    // until it has gone (the logger hears its last lines).
    , deviceSession(new DeviceSession(settings, this))
    , consoleLog(new consoleLogger(consoleLogFileName, this))
{
    connect(deviceSession, &DeviceSession::logLine, consoleLog, &consoleLogger::writeToLog);
}

Station::~Station() = default;

TrendFeed *Station::trendFeed()
{
    if (!feed)
        feed = new TrendFeed(deviceSession, this);
    return feed;
}

CsvRecorder *Station::recorder()
{
    if (!csvRecorder) {
        csvRecorder = new CsvRecorder(deviceSession, this);
        // One recording for the operator and the command interface: started
        // by either, it shows in both and either stops it.
        commandServer()->instrument()->setRecorder(csvRecorder);
    }
    return csvRecorder;
}

CommandServer *Station::commandServer()
{
    if (!server)
        server = new CommandServer(deviceSession, this);
    return server;
}

void Station::openLog()
{
    consoleLog->open();
    if (appSettings)
        consoleLog->setFolderSizeLimit(qint64(appSettings->getLogsFolderLimitMiB()) * 1024 * 1024);
}
