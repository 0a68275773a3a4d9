#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The text of the instrument interface, taken apart without knowing any
// command: a line holds one or more commands separated by ';', each a header
// ("*IDN?", "PARameter:SETPoint", ":LAS") with an optional '?' and
// parameters separated by ','. Headers are compared by SCPI's short and long
// forms, case-insensitively ("PAR:SETP", "parameter:setpoint").
namespace Scpi {

// Error numbers and texts of the SCPI standard that the interface reports.
namespace Error {
constexpr int none = 0;
constexpr int command = -100;
constexpr int invalidCharacter = -101;
constexpr int syntax = -102;
constexpr int dataType = -104;
constexpr int parameterNotAllowed = -108;
constexpr int missingParameter = -109;
constexpr int undefinedHeader = -113;
constexpr int numericData = -120;
constexpr int stringData = -150;
constexpr int execution = -200;
constexpr int settingsConflict = -221;
constexpr int dataOutOfRange = -222;
constexpr int illegalParameterValue = -224;
constexpr int dataStale = -230;
constexpr int hardware = -240;
constexpr int hardwareMissing = -241;
constexpr int fileNameNotFound = -256;
constexpr int fileName = -257;
constexpr int systemError = -310;
constexpr int queueOverflow = -350;
constexpr int inputBufferOverrun = -363;
} // namespace Error

// "Command error" for -100 and so on; "Error" for a number not listed.
QString errorText(int code);
// The reply to SYSTem:ERRor?: <code>,"<text>[;<detail>]" with inner quotes
// doubled.
QString errorReply(int code, const QString &detail = QString());

struct Parameter
{
    QString text;        // without the quotes of a string
    bool quoted = false; // was a quoted string
};

struct Command
{
    QString header; // upper case, without a leading ':' and without the '?'
    bool query = false;
    QList<Parameter> parameters;
};

struct Line
{
    QList<Command> commands;
    // The first fault of the line; commands before it are still listed in
    // commands. A faulty line is not run past that command.
    int error = Error::none;
    QString detail;
};

// Takes one line apart (without its line end). Empty commands (";;", a
// trailing ';') are skipped; an empty line gives no command.
Line parseLine(const QByteArray &line);

// Whether a header matches a pattern in SCPI notation: nodes separated by
// ':', each in the form "PARameter" (the capitals are the short form, the
// whole word the long form), optional nodes in brackets ("LASer[:STATe]").
// Common commands ("*IDN") compare as they stand. The header is upper case.
bool headerMatches(const QString &pattern, const QString &header);

// Number parameters: decimal numbers with an optional exponent (<NRf>).
bool parseNumber(const QString &text, double *value);
// Boolean parameters: ON, OFF, 1, 0 (any letter case).
bool parseBoolean(const QString &text, bool *value);
// Exactly four hexadecimal digits.
bool isHex4(const QString &text);

// A string for a reply: in double quotes, inner quotes doubled.
QString quoted(const QString &text);
// A number for a reply: decimal point, up to ten significant digits; NaN
// (no value yet) as SCPI's 9.91E+37.
QString number(double value);

} // namespace Scpi
