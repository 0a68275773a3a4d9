#include "station/station.h"

#include "automation/commandserver.h"
#include "automation/scpiinstrument.h"
#include "log/consolelogger.h"
#include "recipes/reciperunner.h"
#include "recipes/sequencecommands.h"
#include "recording/csvrecorder.h"
#include "recording/trendfeed.h"
#include "safety/safetycommands.h"
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"

#include <QPointer>

Station::Station(AppSettings *settings, QObject *parent)
    : QObject(parent)
    , appSettings(settings)
    // The first child, so that it goes first: what listens to it stays
    // until it has gone (the logger hears its last lines).
    , deviceSession(new DeviceSession(settings, this))
    // Before anything else sends: every request passes it.
    , safetySupervisor(new SafetySupervisor(deviceSession, settings, this))
    , consoleLog(new consoleLogger(consoleLogFileName, this))
{
    connect(deviceSession, &DeviceSession::logLine, consoleLog, &consoleLogger::writeToLog);
}

Station::Station(AppSettings *settings, const QString &name, consoleLogger *sharedLog, QObject *parent)
    : QObject(parent)
    , appSettings(settings)
    , deviceSession(new DeviceSession(settings, this))
    , safetySupervisor(new SafetySupervisor(deviceSession, settings, this))
    , consoleLog(sharedLog)
    , boardName(name)
    , sharedLog(true)
{
    connect(deviceSession, &DeviceSession::logLine, this, &Station::writeToLog);
}

Station::~Station() = default;

void Station::writeToLog(const QString &text)
{
    consoleLog->writeToLog(sharedLog ? QLatin1Char('[') + boardName + QStringLiteral("] ") + text : text);
}

TrendFeed *Station::trendFeed()
{
    if (!feed) {
        feed = new TrendFeed(deviceSession, this);
        // Each alarm raised is marked across the traces.
        connect(safetySupervisor, &SafetySupervisor::alarmChanged, feed,
                [this](const AlarmList::Alarm &alarm, AlarmList::Change change) {
                    if (change == AlarmList::Change::Raised)
                        feed->addMarker(alarm.time, alarm.text);
                });
    }
    return feed;
}

CsvRecorder *Station::recorder()
{
    if (!csvRecorder) {
        csvRecorder = new CsvRecorder(deviceSession, this);
        // The "Alarms" column of a model with a supervisor.
        csvRecorder->setAlarmSource([supervisor = QPointer<SafetySupervisor>(safetySupervisor)] {
            return supervisor ? supervisor->alarms().texts() : QStringList();
        });
        // One recording for the operator and the command interface: started
        // by either, it shows in both and either stops it.
        instrument()->setRecorder(csvRecorder);
        runner->setRecorder(csvRecorder);
    }
    return csvRecorder;
}

ScpiInstrument *Station::instrument()
{
    if (!scpi) {
        scpi = new ScpiInstrument(deviceSession, this);
        runner = new RecipeRunner(deviceSession, scpi, this);
        runner->setSupervisor(safetySupervisor);
        SequenceCommands::install(scpi, runner);
        SafetyCommands::install(scpi, safetySupervisor);
    }
    return scpi;
}

RecipeRunner *Station::recipeRunner()
{
    instrument();
    return runner;
}

CommandServer *Station::commandServer()
{
    if (!server)
        server = new CommandServer(deviceSession, instrument(), this);
    return server;
}

void Station::openLog()
{
    if (sharedLog)
        return;
    consoleLog->open();
    if (appSettings)
        consoleLog->setFolderSizeLimit(qint64(appSettings->getLogsFolderLimitMiB()) * 1024 * 1024);
}
