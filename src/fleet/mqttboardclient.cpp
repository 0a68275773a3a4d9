/*
 * Runs one libmosquitto connection from Qt's event loop, without a thread of its own. Socket
 * notifiers and a timer call the library's read, write and housekeeping functions; its callbacks
 * merely note what happened, and settle() acts on the notes after the call has returned. An
 * attempt goes from waiting, through a name lookup if needed, to connecting and connected; a
 * failure throws the library's client away and schedules the next attempt with a fresh one. Status
 * and unacknowledged alarms are kept here and sent on each new connection, while values are
 * dropped when there is none.
 */
#include "fleet/mqttboardclient.h"

#include "fleet/mqtttopics.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

void initialiseLibrary()
{
    // Once per process, before the first client; the program has one thread.
    static const int initialised = mosquitto_lib_init();
    Q_UNUSED(initialised)
}

// Codes that say something about one message, not about the connection.
bool isMessageError(int code)
{
    // These leave the connection usable, so afterSend() keeps it; a code not listed here counts as
    // the connection's failure.
    switch (code) {
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_MALFORMED_UTF8:
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_OVERSIZE_PACKET:
    case MOSQ_ERR_QOS_NOT_SUPPORTED:
    case MOSQ_ERR_NOT_SUPPORTED:
        return true;
    default:
        return false;
    }
}

} // namespace

// The topics are kept as UTF-8 bytes, the form the library takes. The timers are set up here but
// none is started before start().
MqttBoardClient::MqttBoardClient(const MqttOptions &options, const QString &board, QObject *parent)
    : QObject(parent)
    , options(options)
    , boardName(board)
    , statusTopicName(MqttTopics::status(options.prefix, options.station, board).toUtf8())
    , alarmTopicName(MqttTopics::alarm(options.prefix, options.station, board).toUtf8())
{
    initialiseLibrary();
    housekeepingTimer.setInterval(housekeepingInterval);
    connect(&housekeepingTimer, &QTimer::timeout, this, &MqttBoardClient::housekeeping);
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &MqttBoardClient::attempt);
    connectTimer.setSingleShot(true);
    // Covers the lookup and the connecting separately: connectTo() starts it afresh, so a slow
    // lookup takes nothing from the broker's time to answer.
    connect(&connectTimer, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no answer from the broker within %1 s").arg(connectTimeout.count() / 1000));
    });
    closeTimer.setSingleShot(true);
    connect(&closeTimer, &QTimer::timeout, this, &MqttBoardClient::finishClose);
}

MqttBoardClient::~MqttBoardClient()
{
    discardClient();
}

QString MqttBoardClient::clientId() const
{
    return MqttTopics::clientId(options.station, boardName);
}

QString MqttBoardClient::broker() const
{
    // An IPv6 address has colons of its own, so it is bracketed to set the port apart: "::1" with
    // port 1883 reads "[::1]:1883".
    const QString host = options.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + options.host + QLatin1Char(']')
                                                                : options.host;
    return host + QLatin1Char(':') + QString::number(options.brokerPort());
}

QString MqttBoardClient::statusTopic() const
{
    return QString::fromUtf8(statusTopicName);
}

bool MqttBoardClient::start()
{
    // Calling it again while an attempt or a connection is under way changes nothing and counts as
    // success. After close() has finished, it starts anew.
    if (currentState != State::Idle && currentState != State::Closed)
        return true;
    QString problem = MqttSettings::problem(options);
    if (problem.isEmpty() && options.tls && !options.caFile.isEmpty() && !QFileInfo(options.caFile).isReadable())
        problem = QStringLiteral("the CA file \"%1\" cannot be read").arg(options.caFile);
    if (!problem.isEmpty()) {
        lastProblem = problem;
        return false;
    }
    retryDelay = firstRetryDelay;
    // Clears what an earlier close() left; otherwise the next close would take the old
    // acknowledgement and goodbye for its own.
    offlineMid = -1;
    offlineTaken = false;
    goodbyeSent = false;
    // The first attempt from the event loop, as every later one: no signal
    // comes out of start() itself.
    currentState = State::Waiting;
    retryTimer.start(0);
    return true;
}

void MqttBoardClient::close()
{
    if (currentState == State::Closing || currentState == State::Closed)
        return;
    if (currentState == State::Connected) {
        MqttBoardStatus offline = boardStatus;
        offline.state = QLatin1String(MqttPayloads::offlineState);
        // Set before sending, because settle() looks at it: a failure from here on ends the
        // closing instead of scheduling another attempt.
        currentState = State::Closing;
        closeTimer.start(closeTimeout);
        // The status goes out with QoS 1 and its message id is kept. The goodbye waits in settle()
        // for the acknowledgement of that id, and closeTimer bounds the wait.
        const int code = send(statusTopicName, MqttPayloads::status(offline, QDateTime::currentDateTimeUtc()), 1, true,
                              &offlineMid);
        settle(code, errno);
        return;
    }
    // Without a connection there is nobody to tell. Dropping the client also cancels a lookup
    // under way, and stopping retryTimer prevents a later attempt.
    discardClient();
    retryTimer.stop();
    currentState = State::Closed;
    // Queued, so that the signal comes after close() has returned to its caller.
    QMetaObject::invokeMethod(this, [this] { emit closed(); }, Qt::QueuedConnection);
}

// Remembered in any state. While not connected this is all that happens, and becomeConnected()
// sends the latest status, not those in between.
void MqttBoardClient::setStatus(const MqttBoardStatus &status)
{
    boardStatus = status;
    statusSet = true;
    if (currentState != State::Connected)
        return;
    const int code = send(statusTopicName, MqttPayloads::status(boardStatus, QDateTime::currentDateTimeUtc()), 1, true,
                          nullptr);
    afterSend(code, errno);
}

bool MqttBoardClient::publishValue(const QString &parameter, std::optional<double> set, std::optional<double> measured,
                                   const QString &unit, const QDateTime &time)
{
    // A value is not worth keeping for later, unlike an alarm. The second condition bounds what
    // piles up in the library when the socket takes no more.
    if (currentState != State::Connected || unsentValues >= maxUnsentValues) {
        ++valuesDropped;
        return false;
    }
    const int code = send(valueTopic(parameter), MqttPayloads::value(set, measured, unit, time), 0, false, nullptr);
    // Saved at once, since later calls may overwrite errno.
    const int error = errno;
    if (code != MOSQ_ERR_SUCCESS) {
        ++valuesDropped;
        afterSend(code, error);
        return false;
    }
    ++valuesPublished;
    // Output still waiting after the send means the socket did not take it all, so the value
    // counts as unsent. The count goes back to 0 in writable() once everything is out.
    if (mosquitto_want_write(client))
        ++unsentValues;
    watchSocket();
    return true;
}

// The alarm is queued first and sent second, so it survives a missing or failing connection. It
// leaves the queue when its acknowledgement arrives, or as the oldest when the queue overflows.
void MqttBoardClient::publishAlarm(const QString &alarm, const QString &alarmState, const QDateTime &time)
{
    alarms.append(PendingAlarm{MqttPayloads::alarm(alarm, alarmState, time)});
    if (alarms.size() > maxPendingAlarms) {
        alarms.removeFirst();
        ++alarmsDropped;
    }
    if (currentState != State::Connected)
        return;
    // send() fills in the id through this reference. It must not be used after afterSend(), which
    // may erase the entry.
    PendingAlarm &newest = alarms.last();
    const int code = send(alarmTopicName, newest.payload, 1, false, &newest.mid);
    afterSend(code, errno);
}

// Only notes the answer, as do the other callbacks. The library is still running its own function
// here, and acting on the answer could destroy the client beneath it.
void MqttBoardClient::onConnect(mosquitto *, void *self, int code)
{
    auto *me = static_cast<MqttBoardClient *>(self);
    me->connackSeen = true;
    me->connackCode = code;
}

void MqttBoardClient::onDisconnect(mosquitto *, void *self, int code)
{
    auto *me = static_cast<MqttBoardClient *>(self);
    me->disconnectSeen = true;
    me->disconnectCode = code;
}

// Called for each message that is done; for QoS 1 that means the broker acknowledged it.
void MqttBoardClient::onPublish(mosquitto *, void *self, int mid)
{
    static_cast<MqttBoardClient *>(self)->acknowledgedMids.append(mid);
}

void MqttBoardClient::onLog(mosquitto *, void *self, int level, const char *text)
{
    // Errors only (a TLS failure's reason is only told here). The library
    // never logs the password.
    if ((level & MOSQ_LOG_ERR) && text)
        static_cast<MqttBoardClient *>(self)->libraryErrors.append(QString::fromUtf8(text));
}

void MqttBoardClient::attempt()
{
    // A literal address needs no lookup; a name is first looked up by Qt,
    // without holding up the event loop as the library's lookup would while
    // a name server is away.
    if (!QHostAddress(options.host).isNull()) {
        connectTo(options.host);
        return;
    }
    currentState = State::Resolving;
    connectTimer.start(connectTimeout);
    lookupId = QHostInfo::lookupHost(options.host, this, &MqttBoardClient::hostLookedUp);
}

void MqttBoardClient::hostLookedUp(const QHostInfo &info)
{
    // An answer can arrive after the attempt was given up or another lookup begun; the id tells it
    // from the current one.
    if (currentState != State::Resolving || info.lookupId() != lookupId)
        return;
    // The lookup is over, so discardClient() must not try to abort it.
    lookupId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        fail(QStringLiteral("cannot find the broker %1: %2").arg(options.host, info.errorString()));
        return;
    }
    // The name is known to answer now, so the library's own lookup (which
    // waits) is quick; it tries each address in turn, and with TLS checks
    // the broker's certificate against the name. A name that does not
    // answer never gets that far.
    connectTo(options.host);
}

void MqttBoardClient::connectTo(const QString &target)
{
    // Each attempt begins with a new library client, so nothing queued or half-done in the old one
    // carries over.
    discardClient();
    QString error;
    if (!createClient(&error)) {
        fail(error);
        return;
    }
    currentState = State::Connecting;
    connectTimer.start(connectTimeout);
    housekeepingTimer.start();
    // Cleared so that an older error is not reported as the reason for this failure.
    errno = 0;
    // Begins the TCP connection without waiting for it. The notifiers set up by settle() carry it
    // on, and the broker's answer arrives through onConnect().
    const int code = mosquitto_connect_async(client, target.toUtf8().constData(), options.brokerPort(),
                                             static_cast<int>(options.keepAlive.count()));
    settle(code, errno);
}

bool MqttBoardClient::createClient(QString *error)
{
    // Checked again for each attempt, as the file may have gone since start().
    if (options.tls && !options.caFile.isEmpty() && !QFileInfo(options.caFile).isReadable()) {
        *error = QStringLiteral("the CA file \"%1\" cannot be read").arg(options.caFile);
        return false;
    }
    // A clean session: the broker keeps nothing between connections, which is why unacknowledged
    // alarms are held here. The last argument comes back to the callbacks as self.
    client = mosquitto_new(clientId().toUtf8().constData(), true, this);
    if (!client) {
        *error = QStringLiteral("cannot make an MQTT client: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // A pass's values go out as they come: with Nagle's algorithm a value
    // could wait for the broker's delayed acknowledgement of the one before
    // (up to 40 ms on Linux).
    mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(client, &MqttBoardClient::onConnect);
    mosquitto_disconnect_callback_set(client, &MqttBoardClient::onDisconnect);
    mosquitto_publish_callback_set(client, &MqttBoardClient::onPublish);
    mosquitto_log_callback_set(client, &MqttBoardClient::onLog);
    int code = MOSQ_ERR_SUCCESS;
    if (!options.user.isEmpty()) {
        const QByteArray user = options.user.toUtf8();
        const QByteArray password = options.password.toUtf8();
        // A null password means that none is sent, which differs from sending an empty one.
        code = mosquitto_username_pw_set(client, user.constData(), password.isEmpty() ? nullptr : password.constData());
    }
    if (code == MOSQ_ERR_SUCCESS && options.tls) {
        if (options.caFile.isEmpty())
            code = mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            code = mosquitto_tls_set(client, QFile::encodeName(options.caFile).constData(), nullptr, nullptr, nullptr,
                                     nullptr);
    }
    // The will travels in the connection request, so it must be set before connecting. It is
    // retained on the status topic, where it replaces the last status if the connection breaks
    // without a goodbye.
    if (code == MOSQ_ERR_SUCCESS) {
        const QByteArray will = MqttPayloads::offline(boardStatus);
        code = mosquitto_will_set(client, statusTopicName.constData(), will.size(), will.constData(), 1, true);
    }
    if (code != MOSQ_ERR_SUCCESS) {
        *error = describe(code, errno);
        mosquitto_destroy(client);
        client = nullptr;
        return false;
    }
    return true;
}

// Brings everything tied to one library client back to its starting state: timers, lookup,
// notifiers, notes and message ids. It works without a client too, so the failure and closing
// paths and the destructor can call it at any stage.
void MqttBoardClient::discardClient()
{
    connectTimer.stop();
    housekeepingTimer.stop();
    if (lookupId >= 0) {
        QHostInfo::abortHostLookup(lookupId);
        lookupId = -1;
    }
    // The notifiers go before the library closes their socket.
    unwatchSocket();
    if (client) {
        // Closes the socket without a goodbye: the broker publishes the will.
        mosquitto_destroy(client);
        client = nullptr;
    }
    connackSeen = false;
    disconnectSeen = false;
    acknowledgedMids.clear();
    libraryErrors.clear();
    unsentValues = 0;
    // The ids belonged to the client just destroyed. A new client numbers its messages afresh, so
    // an old id could match the acknowledgement of another message. The alarms themselves stay for
    // the next connection.
    for (PendingAlarm &alarm : alarms)
        alarm.mid = -1;
}

// Follows the library's socket, which appears with the connection attempt and may change or vanish
// in any call. Notifiers are remade when the descriptor differs from the one watched.
void MqttBoardClient::watchSocket()
{
    const int socket = client ? mosquitto_socket(client) : -1;
    if (socket != watchedSocket) {
        unwatchSocket();
        if (socket < 0)
            return;
        watchedSocket = socket;
        readNotifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(readNotifier, &QSocketNotifier::activated, this, &MqttBoardClient::readable);
        writeNotifier = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(writeNotifier, &QSocketNotifier::activated, this, &MqttBoardClient::writable);
    }
    // A socket is writable nearly all the time, so a notifier left enabled with nothing to send
    // would fire without pause.
    if (writeNotifier)
        writeNotifier->setEnabled(mosquitto_want_write(client));
}

void MqttBoardClient::unwatchSocket()
{
    // Disabled at once, deleted later: one of them may be the sender.
    for (QSocketNotifier *notifier : {readNotifier, writeNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    readNotifier = nullptr;
    writeNotifier = nullptr;
    watchedSocket = -1;
}

void MqttBoardClient::readable()
{
    if (!client)
        return;
    const int code = mosquitto_loop_read(client, 1);
    settle(code, errno);
}

void MqttBoardClient::writable()
{
    if (!client)
        return;
    const int code = mosquitto_loop_write(client, 1);
    // Saved before mosquitto_want_write() can change it.
    const int error = errno;
    if (code == MOSQ_ERR_SUCCESS && !mosquitto_want_write(client))
        unsentValues = 0;
    settle(code, error);
}

// Lets the library do what depends on time rather than on socket events: sending keep-alive pings
// and noticing that the broker no longer answers them.
void MqttBoardClient::housekeeping()
{
    if (!client)
        return;
    const int code = mosquitto_loop_misc(client);
    settle(code, errno);
}

// After every call into the library: what its callbacks noted, what it
// returned, and which socket events to wait for next.
void MqttBoardClient::settle(int code, int error)
{
    // Handled before any failure below, so that an alarm the broker has already acknowledged is
    // not sent again on the next connection. An id that matches no alarm, such as a status
    // message's, is ignored.
    for (const int mid : std::as_const(acknowledgedMids)) {
        if (currentState == State::Closing && mid == offlineMid)
            offlineTaken = true;
        const auto taken = std::find_if(alarms.begin(), alarms.end(),
                                        [mid](const PendingAlarm &alarm) { return alarm.mid == mid; });
        if (taken != alarms.end())
            alarms.erase(taken);
    }
    acknowledgedMids.clear();

    bool justConnected = false;
    if (connackSeen) {
        connackSeen = false;
        if (connackCode != 0) {
            fail(QStringLiteral("the broker refused the connection: %1")
                     .arg(QString::fromUtf8(mosquitto_connack_string(connackCode))));
            return;
        }
        if (currentState == State::Connecting) {
            // The signal is held back to the end, when the state, the first messages and the
            // notifiers are in place.
            justConnected = true;
            if (code == MOSQ_ERR_SUCCESS)
                code = becomeConnected();
            error = errno;
        }
    }
    // The goodbye goes once, and not before the acknowledgement: a disconnect right after the
    // status could cut off its delivery.
    if (code == MOSQ_ERR_SUCCESS && !disconnectSeen && currentState == State::Closing && offlineTaken && !goodbyeSent) {
        // The broker has the OFFLINE status: a goodbye, so that it drops the will.
        goodbyeSent = true;
        code = mosquitto_disconnect(client);
        error = errno;
    }
    if (disconnectSeen || code != MOSQ_ERR_SUCCESS) {
        // While closing, the end of the connection is what was waited for, whatever its cause, so
        // no new attempt follows.
        if (currentState == State::Closing) {
            finishClose();
            return;
        }
        fail(code != MOSQ_ERR_SUCCESS ? describe(code, error) : describe(disconnectCode, 0));
        return;
    }
    libraryErrors.clear();
    // The call may have opened the socket or left output waiting, so the notifiers are brought in
    // line each time.
    watchSocket();
    if (justConnected)
        emit connected();
}

// Sends what was kept while away: the latest status first, then the pending alarms, oldest first.
// The first failure stops it and goes back to settle(), and the alarms not reached wait for the
// next connection.
int MqttBoardClient::becomeConnected()
{
    // The library's log is only wanted for why a connection fails (TLS);
    // once connected it would format a line for every message sent.
    mosquitto_log_callback_set(client, nullptr);
    currentState = State::Connected;
    connectTimer.stop();
    retryDelay = firstRetryDelay;
    unsentValues = 0;
    int code = MOSQ_ERR_SUCCESS;
    if (statusSet)
        code = send(statusTopicName, MqttPayloads::status(boardStatus, QDateTime::currentDateTimeUtc()), 1, true, nullptr);
    for (PendingAlarm &alarm : alarms) {
        if (code != MOSQ_ERR_SUCCESS)
            break;
        code = send(alarmTopicName, alarm.payload, 1, false, &alarm.mid);
    }
    return code;
}

void MqttBoardClient::fail(const QString &reason)
{
    // Read before the state changes below, as it decides which signal goes out. The library's
    // error texts are likewise joined in before discardClient() clears them.
    const bool wasConnected = currentState == State::Connected;
    QString full = reason;
    if (!libraryErrors.isEmpty())
        full += QLatin1String(" (") + libraryErrors.join(QLatin1String("; ")) + QLatin1Char(')');
    discardClient();
    lastProblem = full;
    currentState = State::Waiting;
    retryTimer.start(retryDelay);
    // Each failure in a row doubles the wait, from d to 2d to 4d, up to the longest. A connection
    // made sets it back to the first.
    retryDelay = std::min(retryDelay * 2, longestRetryDelay);
    if (wasConnected)
        emit connectionLost(full);
    else
        emit connectionFailed(full);
}

// Reached when the goodbye is through, when the connection fails while closing, or when closeTimer
// runs out. The signal comes last, with the state already Closed, so a slot may call start()
// again.
void MqttBoardClient::finishClose()
{
    closeTimer.stop();
    discardClient();
    currentState = State::Closed;
    emit closed();
}

// Hands the message to the library, which copies it. mid may be null when nobody waits for the
// acknowledgement.
int MqttBoardClient::send(const QByteArray &topic, const QByteArray &payload, int qos, bool retain, int *mid)
{
    return mosquitto_publish(client, mid, topic.constData(), payload.size(), payload.constData(), qos, retain);
}

// A message the library would not take leaves the connection as it is; any
// other failure ends it.
void MqttBoardClient::afterSend(int code, int error)
{
    if (code != MOSQ_ERR_SUCCESS && isMessageError(code)) {
        lastProblem = describe(code, error);
        watchSocket();
        return;
    }
    settle(code, error);
}

// One library code says merely that a system call failed; the reason is then in errno, which is
// why callers pass it along.
QString MqttBoardClient::describe(int code, int error) const
{
    if (code == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(error));
    return QString::fromUtf8(mosquitto_strerror(code));
}

// Each parameter's topic is built once and kept, as the same ones come round with every pass.
// Prefix, station and board do not change during the client's life, so an entry stays valid.
QByteArray MqttBoardClient::valueTopic(const QString &parameter)
{
    auto found = valueTopics.constFind(parameter);
    if (found == valueTopics.constEnd())
        found = valueTopics.insert(parameter,
                                   MqttTopics::value(options.prefix, options.station, boardName, parameter).toUtf8());
    return *found;
}
