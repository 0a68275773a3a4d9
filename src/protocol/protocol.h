#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

// What the program knows of the board whatever the description says: the
// laser's and the TEC's state words, their stop commands, and the texts of
// the board's error replies (by error code).
extern const QString laserStateCode;   // "0700"
extern const QString tecStateCode;     // "0A1A"
extern const QString stopLaserCommand; // "P0700 0010"
extern const QString stopTecCommand;   // "P0A1A 0010"
extern const QStringList deviceErrorTexts;

// The board's line protocol: read requests "J"+code, write requests
// "P"+code+" "+value, replies "K"/"E" taken apart by position.
namespace Protocol {

constexpr char cr = '\r';
constexpr char readKind = 'J';
constexpr char writeKind = 'P';
constexpr char answerKind = 'K';
constexpr char errorKind = 'E';
constexpr quint16 identificationRegister = 0x0702;
constexpr quint16 anonymousDeviceId = 0x0115;
constexpr quint16 runningBit = 0x0002;

// "J" + code, as the code is written in the description.
QString readRequest(const QString &code);
// The register a read request asks for: the code of "J" + four hex digits;
// empty for any other request (a write, free text).
QString readRequestCode(const QString &request);
// "J0702".
QString identificationRequest();
// "%1%2 %3" with 'P', the code and the low 16 bits of raw as four hex digits
// (two's complement for negative numbers). The digits come out lower case;
// the send path upper-cases the whole request.
QString writeRequest(const QString &code, int raw);
// "P" + code + " " + value text, the value taken as it stands (buttons,
// options and settings files carry ready-made value texts).
QString writeRequestText(const QString &code, const QString &valueText);
// Whether the request is one of the two stop commands (exact text).
bool isStopCommand(const QString &requestWithoutCr);
// Exactly four hexadecimal digits, either case: the form of every register
// code and register value on the wire. Anything else (a CR, a blank, a fifth
// digit) would change what a request does once it is sent.
bool isHexWord(const QString &text);
// Whether two codes name the same register: equal but for the case of
// letters, as a case-insensitive compare has it. Codes are ASCII, and this
// goes without Unicode case folding (a wait compares every reading).
bool sameCode(const QString &code, const QString &other);

struct Reply
{
    QChar kind;        // 'K', 'E' or whatever came first
    QString codeText;  // characters 1..4 exactly as received
    quint16 code = 0;  // the same read as hex, 16 bits; 0 when invalid or missing
    quint16 value = 0; // characters 6..9 read as hex, 16 bits; 0 when invalid or missing
    QString valueText; // characters 6..9 exactly as received

    bool isAnswer() const { return kind == QLatin1Char(answerKind); }
    bool isError() const { return kind == QLatin1Char(errorKind); }
};

// Takes a reply apart by position; the separator at position 5 is not looked at.
Reply parseReply(const QString &reply);
Reply parseReply(const QByteArray &reply);

// Console texts of the traffic.
QString sentLine(const QString &request);          // "-> " + request
QString receivedLine(const QString &reply);        // "<- " + reply
QString errorDetailLine(const Reply &reply, const QString &replyText); // "[Error]:..." line
// Text for a board error code, empty when the code has none.
QString deviceErrorText(quint16 errorCode);
// Outside text (from a file, the board, the network) as a console line may
// quote it: control characters spelled out (\r, \n, \t, \uXXXX) and
// anything past maxChars cut off with "...".
QString shownText(const QString &text, int maxChars = 40);

} // namespace Protocol
