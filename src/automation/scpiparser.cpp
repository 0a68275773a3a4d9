/*
 * Turns one line of command text into commands with upper-case headers and parameters, matches
 * such headers against patterns, and formats values and errors for replies. parseLine checks the
 * raw bytes first, then decodes them, splits the text at ';' and hands each piece to parseCommand,
 * stopping at the first fault. headerMatches expands a pattern with patternNodes and lets
 * matchNodes walk it beside the header's parts. The functions share no mutable state, and faults
 * travel as an error number with a detail text.
 */
#include "automation/scpiparser.h"

#include <QRegularExpression>

#include <cmath>

namespace Scpi {

namespace {

// One word of a pattern. Both forms are held in upper case, so they compare directly with the
// parts of Command::header.
struct Node
{
    QString shortForm;
    QString longForm;
    bool optional = false;
};

bool isPrintableAscii(char c)
{
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    return c >= 0x20 && c < 0x7f;
}

bool isHeaderCharacter(QChar c)
{
    // The ranges are spelled out because QChar's own letter test also accepts letters outside
    // ASCII.
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

// Expands "LASer[:STATe]" into LAS/LASER and an optional STAT/STATE. The short form is the run of
// capitals, digits or '*' that starts the word, so it ends at the first lower-case letter. The
// pattern must be well formed, with a ']' for each '['.
QList<Node> patternNodes(const QString &pattern)
{
    QList<Node> nodes;
    QString rest = pattern;
    while (!rest.isEmpty()) {
        Node node;
        if (rest.startsWith(QLatin1Char('['))) {
            const int close = rest.indexOf(QLatin1Char(']'));
            node.optional = true;
            QString word = rest.mid(1, close - 1);
            // The ':' may stand inside the bracket; it separates words and is no part of the name.
            if (word.startsWith(QLatin1Char(':')))
                word.remove(0, 1);
            node.longForm = word.toUpper();
            for (const QChar c : qAsConst(word)) {
                if (c.isUpper() || c.isDigit() || c == QLatin1Char('*'))
                    node.shortForm += c;
                else
                    break;
            }
            rest = rest.mid(close + 1);
        } else {
            if (rest.startsWith(QLatin1Char(':')))
                rest.remove(0, 1);
            int end = 0;
            while (end < rest.size() && rest.at(end) != QLatin1Char(':') && rest.at(end) != QLatin1Char('['))
                ++end;
            const QString word = rest.left(end);
            node.longForm = word.toUpper();
            for (const QChar c : word) {
                if (c.isUpper() || c.isDigit() || c == QLatin1Char('*'))
                    node.shortForm += c;
                else
                    break;
            }
            rest = rest.mid(end);
        }
        nodes << node;
    }
    return nodes;
}

// Matches nodes from n on against header parts from p on. A part must equal one of the two forms,
// so "PARAM" does not match "PARameter". Taking the node is tried first, then skipping it if it is
// optional. For "LASer[:STATe]" and "LAS", the first node takes the part, the second is skipped,
// and both lists end together.
bool matchNodes(const QList<Node> &nodes, int n, const QStringList &parts, int p)
{
    // Parts left over here mean the header is longer than the pattern, which is no match.
    if (n == nodes.size())
        return p == parts.size();
    const Node &node = nodes.at(n);
    if (p < parts.size() && (parts.at(p) == node.shortForm || parts.at(p) == node.longForm)
        && matchNodes(nodes, n + 1, parts, p + 1))
        return true;
    return node.optional && matchNodes(nodes, n + 1, parts, p);
}

// One command of a line, between ';'. Returns false with the error set.
bool parseCommand(const QString &unit, Command *command, int *error, QString *detail)
{
    int at = 0;
    while (at < unit.size() && unit.at(at).isSpace())
        ++at;
    const int headerStart = at;
    while (at < unit.size() && !unit.at(at).isSpace())
        ++at;
    QString header = unit.mid(headerStart, at - headerStart);
    // The '?' counts only as the header's last character: ":LAS:STAT?" becomes the header
    // "LAS:STAT" with query set. A lone '?' leaves an empty header, refused below.
    if (header.endsWith(QLatin1Char('?'))) {
        command->query = true;
        header.chop(1);
    }

    // *XXX, or mnemonics separated by ':' with an optional leading ':'.
    bool valid = !header.isEmpty();
    if (valid && header.startsWith(QLatin1Char('*'))) {
        valid = header.size() > 1;
        for (int i = 1; valid && i < header.size(); ++i)
            valid = isHeaderCharacter(header.at(i)) && header.at(i) != QLatin1Char('_');
    } else if (valid) {
        // One leading ':' is dropped. A second one, a doubled ':' or a trailing ':' gives an empty
        // mnemonic in the split and so a syntax error.
        const QString path = header.startsWith(QLatin1Char(':')) ? header.mid(1) : header;
        const QStringList mnemonics = path.split(QLatin1Char(':'));
        for (const QString &mnemonic : mnemonics) {
            valid = valid && !mnemonic.isEmpty() && mnemonic.at(0).isLetter();
            for (const QChar c : mnemonic)
                valid = valid && isHeaderCharacter(c);
        }
        if (valid)
            header = path;
    }
    if (!valid) {
        *error = Error::syntax;
        *detail = QStringLiteral("not a command header: ") + unit.mid(headerStart, at - headerStart).left(40);
        return false;
    }
    // matchNodes compares case-sensitively, so the upper case made here is what lets clients type
    // headers in any case.
    command->header = header.toUpper();

    // Parameters: quoted strings (either quote, doubled inside) or plain
    // text up to the next ','.
    while (at < unit.size() && unit.at(at).isSpace())
        ++at;
    if (at == unit.size())
        return true;
    // Each pass reads one parameter and, if a ',' follows, steps over it. Another parameter is
    // then required: "1," comes round with nothing left and ends as an empty parameter.
    for (;;) {
        while (at < unit.size() && unit.at(at).isSpace())
            ++at;
        Parameter parameter;
        if (at < unit.size() && (unit.at(at) == QLatin1Char('"') || unit.at(at) == QLatin1Char('\''))) {
            const QChar quote = unit.at(at++);
            parameter.quoted = true;
            bool closed = false;
            while (at < unit.size()) {
                if (unit.at(at) == quote) {
                    // A doubled quote stands for one quote character and does not end the string:
                    // 'it''s' gives it's.
                    if (at + 1 < unit.size() && unit.at(at + 1) == quote) {
                        parameter.text += quote;
                        at += 2;
                        continue;
                    }
                    ++at;
                    closed = true;
                    break;
                }
                parameter.text += unit.at(at++);
            }
            if (!closed) {
                *error = Error::stringData;
                *detail = QStringLiteral("string without its closing quote");
                return false;
            }
            while (at < unit.size() && unit.at(at).isSpace())
                ++at;
            // After the closing quote only blanks may come before the ',' or the end.
            if (at < unit.size() && unit.at(at) != QLatin1Char(',')) {
                *error = Error::syntax;
                *detail = QStringLiteral("text after a string");
                return false;
            }
        } else {
            const int start = at;
            while (at < unit.size() && unit.at(at) != QLatin1Char(','))
                ++at;
            // Blanks around plain text are dropped, those within it kept. Empty plain text is
            // refused, while an empty quoted string is a valid parameter.
            parameter.text = unit.mid(start, at - start).trimmed();
            if (parameter.text.isEmpty()) {
                *error = Error::syntax;
                *detail = QStringLiteral("empty parameter");
                return false;
            }
        }
        command->parameters << parameter;
        if (at >= unit.size())
            return true;
        ++at; // the ','
    }
}

} // namespace

QString errorText(int code)
{
    switch (code) {
    case Error::none: return QStringLiteral("No error");
    case Error::command: return QStringLiteral("Command error");
    case Error::invalidCharacter: return QStringLiteral("Invalid character");
    case Error::syntax: return QStringLiteral("Syntax error");
    case Error::dataType: return QStringLiteral("Data type error");
    case Error::parameterNotAllowed: return QStringLiteral("Parameter not allowed");
    case Error::missingParameter: return QStringLiteral("Missing parameter");
    case Error::undefinedHeader: return QStringLiteral("Undefined header");
    case Error::numericData: return QStringLiteral("Numeric data error");
    case Error::stringData: return QStringLiteral("String data error");
    case Error::execution: return QStringLiteral("Execution error");
    case Error::settingsConflict: return QStringLiteral("Settings conflict");
    case Error::dataOutOfRange: return QStringLiteral("Data out of range");
    case Error::illegalParameterValue: return QStringLiteral("Illegal parameter value");
    case Error::dataStale: return QStringLiteral("Data corrupt or stale");
    case Error::hardware: return QStringLiteral("Hardware error");
    case Error::hardwareMissing: return QStringLiteral("Hardware missing");
    case Error::fileNameNotFound: return QStringLiteral("File name not found");
    case Error::fileName: return QStringLiteral("File name error");
    case Error::systemError: return QStringLiteral("System error");
    case Error::queueOverflow: return QStringLiteral("Queue overflow");
    case Error::inputBufferOverrun: return QStringLiteral("Input buffer overrun");
    default: return QStringLiteral("Error");
    }
}

// Code -102 with the detail "empty parameter" gives -102,"Syntax error;empty parameter". The text
// is quoted as a whole, so quotes within the detail come out doubled.
QString errorReply(int code, const QString &detail)
{
    QString text = errorText(code);
    if (!detail.isEmpty())
        text += QLatin1Char(';') + detail;
    return QString::number(code) + QLatin1Char(',') + quoted(text);
}

Line parseLine(const QByteArray &bytes)
{
    Line line;
    // Control bytes and anything outside ASCII are refused, except inside
    // quoted strings, which may carry UTF-8 (names from the description).
    bool inString = false;
    char quote = 0;
    for (const char c : bytes) {
        if (inString) {
            if (c == quote)
                inString = false;
            // The cast keeps UTF-8 bytes, negative in a signed char, from passing for control
            // characters. A tab is refused here although it is accepted between words.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                line.error = Error::invalidCharacter;
                line.detail = QStringLiteral("control character in the line");
                return line;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            inString = true;
            quote = c;
        } else if (!isPrintableAscii(c) && c != '\t') {
            line.error = Error::invalidCharacter;
            line.detail = QStringLiteral("byte 0x%1 in the line").arg(static_cast<unsigned char>(c), 2, 16,
                                                                    QLatin1Char('0'));
            return line;
        }
    }
    const QString text = QString::fromUtf8(bytes);
    // The decoder puts this character in place of malformed sequences, so finding it shows that
    // the decoding failed.
    if (text.contains(QChar(QChar::ReplacementCharacter))) {
        line.error = Error::invalidCharacter;
        line.detail = QStringLiteral("a string that is not UTF-8");
        return line;
    }

    // Split at ';' outside strings.
    QStringList units;
    QString current;
    QChar open;
    for (const QChar c : text) {
        // A doubled quote closes the string and opens it again at once, so it needs no case of its
        // own. A string left open takes any later ';' into its unit, and parseCommand then reports
        // the missing quote.
        if (!open.isNull()) {
            if (c == open)
                open = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            open = c;
        } else if (c == QLatin1Char(';')) {
            units << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last command has no ';' after it.
    units << current;

    for (const QString &unit : qAsConst(units)) {
        if (unit.trimmed().isEmpty())
            continue;
        Command command;
        if (!parseCommand(unit, &command, &line.error, &line.detail))
            return line;
        // A command is added once it has parsed completely, so a half-filled one does not reach
        // the caller.
        line.commands << command;
    }
    return line;
}

bool headerMatches(const QString &pattern, const QString &header)
{
    if (pattern.startsWith(QLatin1Char('*')))
        return pattern.compare(header, Qt::CaseInsensitive) == 0;
    // A common command is not to be matched against a pattern of nodes.
    if (header.startsWith(QLatin1Char('*')))
        return false;
    return matchNodes(patternNodes(pattern), 0, header.split(QLatin1Char(':')), 0);
}

bool parseNumber(const QString &text, double *value)
{
    static const QRegularExpression nrf(
        QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!nrf.match(text).hasMatch())
        return false;
    bool ok = false;
    const double x = text.toDouble(&ok);
    // "1e999" has the right form but does not fit a double. On failure the caller's value stays
    // untouched.
    if (!ok || !std::isfinite(x))
        return false;
    *value = x;
    return true;
}

// The text is compared, not its numeric value, so "1.0" is refused. The caller's value is set only
// on success.
bool parseBoolean(const QString &text, bool *value)
{
    const QString word = text.toUpper();
    if (word == QLatin1String("ON") || word == QLatin1String("1")) {
        *value = true;
        return true;
    }
    if (word == QLatin1String("OFF") || word == QLatin1String("0")) {
        *value = false;
        return true;
    }
    return false;
}

bool isHex4(const QString &text)
{
    static const QRegularExpression hex4(QStringLiteral("^[0-9A-Fa-f]{4}$"));
    return hex4.match(text).hasMatch();
}

QString quoted(const QString &text)
{
    QString inner = text;
    // Inner quotes are doubled before the outer ones are added, which parseCommand undoes: say
    // "hi" becomes "say ""hi""".
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// With ten digits, 0.1 + 0.2 is written as 0.3. Larger magnitudes may come out with an exponent,
// which parseNumber reads too.
QString number(double value)
{
    if (std::isnan(value))
        return QStringLiteral("9.91E+37");
    // Values are a raw number over a divider: ten significant digits keep
    // them exact without the noise of binary fractions.
    return QString::number(value, 'g', 10);
}

} // namespace Scpi
