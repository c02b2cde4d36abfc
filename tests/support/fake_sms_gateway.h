#pragma once
// A small SMS gateway on the loopback interface for tests: a real HTTP/1.1
// server (plain or TLS) that reads SOAP 1.1 requests, records them and answers
// as told: a result text, a SOAP fault, an HTTP error, a reply that is not XML,
// a reply larger than the client takes, or no answer at all.

#include "core/config_file.h"
#include "devices/sms_gateway.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>
#include <memory>

class QTcpSocket;

namespace velstra::test {

class FakeSmsGateway : public QObject {
    Q_OBJECT
public:
    enum class Answer {
        Result,     // 200 with the result text of the called operation
        Fault,      // 500 with a SOAP fault carrying faultText
        HttpError,  // 503 with an HTML page
        Redirect,   // 307 to another path of this server
        NotXml,     // 200 with a body that is no XML
        Huge,       // 200 streaming 2 MB without a length, then closing
        Silent,     // accepts, reads, never answers
        CutReply,   // starts a 200 reply and closes the connection in its headers
        Chunked,    // 200 with the result sent in chunks, without a length
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
        QString operation;                          // the Body's child element
        QString operationNamespace;
        QList<std::pair<QString, QString>> parameters;  // in the order sent
        QString parameter(const QString& name) const;
    };

    static inline const QString kNamespace = QStringLiteral("http://sms.test/");

    // Listens on 127.0.0.1, a free port. With tls, on a self-signed
    // certificate for 127.0.0.1 that the process's default TLS configuration
    // is made to trust.
    explicit FakeSmsGateway(bool tls = false, QObject* parent = nullptr);
    ~FakeSmsGateway() override;

    bool isListening() const;
    QUrl endpoint() const;
    // Settings pointing at this gateway, with a time-out.
    SmsGatewaySettings settings(int timeoutMs = 5000) const;
    // Writes Endpoint, Namespace and Timeout (seconds) in confg.ini section sms.
    void configure(IniFile& ini, double timeoutSeconds = 5) const;

    // What the next requests get.
    Answer answer = Answer::Result;
    QHash<QString, QString> results;  // result text per operation; "" when absent
    QString faultText = QStringLiteral("Server was unable to process request.");

    QList<Request> requests;
    // Runs the event loop until that many requests have arrived (false after 5 s).
    bool waitForRequests(int count);

private:
    void onConnection();
    void onData(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);

    std::unique_ptr<QTcpServer> m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

}  // namespace velstra::test
