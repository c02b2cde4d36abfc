#pragma once
// The SMS gateway client: the provider's SOAP 1.1 web service (interface
// Service1Soap) reached over HTTP or HTTPS. Each call is one request on its
// own connection and is never sent again by itself: a gateway that drops the
// line in the middle of its reply may already have texted the member (and
// charged the shop), so a second try is the operator's decision, told as
// such. Calls never block the event loop:
// start() runs a call in the background and its SmsCall reports once;
// call() waits for the reply in a local event loop, so the screen keeps
// painting, and returns within the time-out whatever the gateway does.
//
// The caller decides what a reply means and what is recorded: a failed call
// comes back as an SmsReply with an error kind and one text for the operator.
// The account password never appears in an error text.

#include "core/config_file.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <utility>

class QTcpSocket;
class QTimer;

namespace velstra {

// Where the gateway is. Read from confg.ini section sms, keys Endpoint,
// Namespace and Timeout (seconds).
struct SmsGatewaySettings {
    QUrl endpoint;                 // e.g. https://sms.example.com/Service.asmx
    QString serviceNamespace = QStringLiteral("http://tempuri.org/");
    int timeoutMs = 10000;

    static SmsGatewaySettings fromConfig(const IniFile& ini);
};

// One operation of Service1Soap with its arguments, in the declared order.
struct SoapRequest {
    QString operation;
    QList<std::pair<QString, QString>> parameters;  // element name, text (byte arrays as base64)
    QString secret;                                 // the password, kept out of error texts
};

// The operations of Service1Soap the program calls. Another operation is one
// more function of this kind, naming its parameters in their declared order.
namespace Service1Soap {
SoapRequest GetUserInfo(const QString& uid, const QString& pwd);
SoapRequest SendMessages(const QString& uid, const QString& pwd, const QString& tos,
                         const QString& msg, const QString& otime);
}  // namespace Service1Soap

enum class SmsError {
    None,
    NotConfigured,  // no endpoint in confg.ini
    NoConnection,   // host unknown, connection refused, TLS failure
    CutOff,         // the connection ended before the whole reply: the request may have acted
    HttpStatus,     // an HTTP status other than 2xx without a SOAP fault
    SoapFault,      // the service answered with a SOAP fault
    BadReply,       // the reply is not XML or not a SOAP reply
    TooLarge,       // the reply is larger than kSmsReplyLimit
    Timeout,        // no complete reply within the time-out
};

inline constexpr qint64 kSmsReplyLimit = 1024 * 1024;

struct SmsReply {
    SmsError error = SmsError::None;
    QString result;     // the operation's result text, when error is None
    QString errorText;  // one text for the operator, when error is not None

    bool ok() const { return error == SmsError::None; }
};

// The SOAP 1.1 request body, built with an XML writer.
QByteArray soapEnvelope(const SoapRequest& request, const QString& serviceNamespace);
// Reads the result text or the fault out of a reply body (status = HTTP status).
SmsReply readSoapReply(const QByteArray& body, int httpStatus);

// One call under way. Emits finished exactly once, then deletes itself later.
class SmsCall : public QObject {
    Q_OBJECT
public:
    bool isFinished() const { return m_finished; }
    const SmsReply& reply() const { return m_reply; }
    // Ends the call at once without emitting finished.
    void cancel();

signals:
    void finished(const velstra::SmsReply& reply);

private:
    friend class SmsGateway;
    SmsCall(const QUrl& endpoint, QByteArray request, const SoapRequest& soap, int timeoutMs,
            QObject* parent);
    void send();
    void onData();
    void onClosed();
    void onSocketError();
    // True when the reply is complete (and then finished was emitted).
    bool readReply(bool closed);
    void fail(SmsError error, const QString& text);
    void finish(SmsReply reply);
    void dropSocket();

    QUrl m_endpoint;
    QByteArray m_request;
    QPointer<QTcpSocket> m_socket;
    QTimer* m_timer;
    QString m_secret;
    int m_timeoutMs;
    bool m_sent = false;
    bool m_finished = false;
    QByteArray m_received;
    SmsReply m_reply;
};

// The HTTP client a screen owns. Pending calls end (without finished) when
// the gateway is destroyed.
class SmsGateway : public QObject {
    Q_OBJECT
public:
    explicit SmsGateway(SmsGatewaySettings settings = {}, QObject* parent = nullptr);
    ~SmsGateway() override;

    const SmsGatewaySettings& settings() const { return m_settings; }
    void setSettings(const SmsGatewaySettings& settings) { m_settings = settings; }

    // Starts the call; the answer comes through the returned call's finished signal
    // (also when the call fails at once, after control returns to the event loop).
    SmsCall* start(const SoapRequest& request);
    // Waits for the answer in a local event loop; returns within the time-out.
    // The operator's input keeps arriving meanwhile: disable what would start
    // the same call again until it returns.
    SmsReply call(const SoapRequest& request);

private:
    SmsGatewaySettings m_settings;
};

// Reads one HTTP/1.1 response out of what arrived so far: status, then the
// body by its length, in chunks, or up to the end of the connection (closed).
// Returns false while more is needed; sets *broken when it can never be read.
struct HttpResponse {
    int status = 0;
    QByteArray body;
};
bool readHttpResponse(const QByteArray& received, bool closed, HttpResponse* out, bool* broken);

}  // namespace velstra

Q_DECLARE_METATYPE(velstra::SmsReply)
