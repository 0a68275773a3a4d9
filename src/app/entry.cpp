/*
 * Answers the questions the start-up asks of the command line. Help and version are found by
 * scanning argv directly and printed under a short-lived core application, while the debug switch
 * is looked up in a finished argument list with a parser.
 */
#include "app/entry.h"

#include "product/product.h"
#include "automation/automationoptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>

bool debugOptionGiven(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption debugOption(QStringList{QStringLiteral("d"), QStringLiteral("debug")});
    parser.addOption(debugOption);
    // The result is ignored on purpose: unknown options must not stop the start.
    (void)parser.parse(arguments);
    return parser.isSet(debugOption);
}

InformationRequest informationRequested(int argc, char **argv)
{
    InformationRequest request = InformationRequest::None;
    for (int i = 1; i < argc; ++i) {
        // Help returns at once but version is only remembered, so help wins in either order:
        // "--version -h" gives Help.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return InformationRequest::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            request = InformationRequest::Version;
    }
    return request;
}

int printInformation(InformationRequest request, int argc, char **argv)
{
    // A core application only: the help text names the program from it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(applicationVersionText());
    const QString text = request == InformationRequest::Help
                             ? AutomationOptions::helpText()
                             : appDisplayName + QLatin1Char(' ') + applicationVersionText() + QLatin1Char('\n');
    // The temporary byte array lives until the end of this statement, so the pointer stays valid
    // while fputs() reads it.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return 0;
}
