#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// What a virtual board is: its model ID and its registers with their start
// values and behaviour. Read from a JSON profile; the format is described in
// profiles/README.md.
struct BoardStatusRule
{
    enum class Op { Greater, GreaterOrEqual, Less, LessOrEqual, Equal, NotEqual };

    quint16 mask = 0;
    QString code;       // left-hand register
    Op op = Op::Greater;
    QString thanCode;   // right-hand register, or empty for thanValue
    int thanValue = 0;  // already signed as the left-hand register reads
};

struct BoardRegister
{
    QString code;
    quint16 value = 0;
    bool isSigned = false;
    bool readOnly = false;
    // Option bits shared by several options: a write's high byte names the
    // bits it changes, its low byte their new state (0404 sets bit 0004,
    // 0400 clears it, the other bits stay); a write with a high byte of 00
    // stores the low byte whole.
    bool maskedWrites = false;

    // State word: on sets runningMask, off clears it.
    bool isState = false;
    quint16 onValue = 0;
    quint16 offValue = 0;
    quint16 runningMask = 0x0002;

    // Measured value.
    QString follows;
    QString whileCode;
    quint16 idle = 0;
    double lagMs = 0;
    int noise = 0;

    // Status word.
    QList<BoardStatusRule> status;

    bool isMeasured() const { return !follows.isEmpty(); }
};

struct BoardProfile
{
    QString name;
    quint16 deviceId = 0;
    bool anonymous = false;
    QMap<QString, BoardRegister> registers;

    // Model 1, "LDD-1500 TEC": the profile used when none is given.
    static BoardProfile builtIn();
    static QByteArray builtInJson();

    // False with a message naming the fault when the text is no valid profile.
    static bool fromJson(const QByteArray &json, BoardProfile *profile, QString *error);
    static bool fromFile(const QString &path, BoardProfile *profile, QString *error);

    // "TEC-300" -> "tec-300.json".
    static QString fileNameForModel(const QString &model);
};
