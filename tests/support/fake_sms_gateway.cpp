/*
 * Serves a fake SOAP SMS gateway for tests on the Qt event loop. onConnection registers each
 * accepted socket; onData collects its bytes in m_buffers until the headers and a Content-Length
 * body are complete, parses the SOAP body, appends the request to requests and calls respond,
 * which writes the reply chosen by answer. Every answer except Silent ends with the connection
 * being closed, so a connection carries one request. Nothing happens unless the test runs the
 * event loop, as waitForRequests does. For TLS, a certificate made once per process with the
 * openssl tool is added to the default trusted CAs.
 */
#include "support/fake_sms_gateway.h"

#include <QDeadlineTimer>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <gtest/gtest.h>

namespace velstra::test {

namespace {

const QString kEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// A self-signed certificate for 127.0.0.1, made once per test binary.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// The static is built on the first call only, so openssl runs at most once per process; after a
// failure the test is marked failed and every call gets the null certificate and key.
const TestCertificate& testCertificate() {
    static const TestCertificate made = [] {
        TestCertificate c;
        // The directory and its PEM files are removed when the lambda returns, after both files
        // have been read into memory.
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                       dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            ADD_FAILURE() << "openssl could not make a certificate: "
                          << openssl.readAllStandardError().toStdString();
            return c;
        }
        QFile cert(dir.filePath("cert.pem"));
        QFile key(dir.filePath("key.pem"));
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        c.certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
        c.key = QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem);
        // The client trusts it through the process's default configuration.
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        // This changes the default for the whole process, so TLS clients that start from it trust
        // the certificate; the server's configuration in the constructor is copied from this
        // default afterwards.
        trust.addCaCertificate(c.certificate);
        QSslConfiguration::setDefaultConfiguration(trust);
        return c;
    }();
    return made;
}

QByteArray httpResponse(const QByteArray& status, const QByteArray& contentType,
                        const QByteArray& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// The Response element and its Result child are in kNamespace, declared as the default namespace;
// writeEndDocument closes every element still open.
QByteArray resultEnvelope(const QString& operation, const QString& result) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(kEnvelopeNs, "soap");
    w.writeStartElement(kEnvelopeNs, "Envelope");
    w.writeStartElement(kEnvelopeNs, "Body");
    w.writeDefaultNamespace(FakeSmsGateway::kNamespace);
    w.writeStartElement(FakeSmsGateway::kNamespace, operation + "Response");
    w.writeTextElement(FakeSmsGateway::kNamespace, operation + "Result", result);
    w.writeEndDocument();
    return out;
}

QByteArray faultEnvelope(const QString& text) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(kEnvelopeNs, "soap");
    w.writeStartElement(kEnvelopeNs, "Envelope");
    w.writeStartElement(kEnvelopeNs, "Body");
    w.writeStartElement(kEnvelopeNs, "Fault");
    w.writeTextElement("faultcode", "soap:Server");
    w.writeTextElement("faultstring", text);
    w.writeEndDocument();
    return out;
}

// Takes only the first element inside Body: its name and namespace become operation and
// operationNamespace, its child elements the parameters. Other elements before Body, such as a
// Header, are skipped whole; XML that does not parse stops the reading early.
void readSoapBody(FakeSmsGateway::Request& request) {
    QXmlStreamReader r(request.body);
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("Envelope")) {
            continue;
        }
        if (r.name() == QLatin1String("Body")) {
            if (r.readNextStartElement()) {
                request.operation = r.name().toString();
                request.operationNamespace = r.namespaceUri().toString();
                // A parameter outside the operation's namespace is not one the service sees.
                while (r.readNextStartElement()) {
                    const bool inNamespace = r.namespaceUri() == request.operationNamespace;
                    const QString name = r.name().toString();
                    // readElementText reads through the end tag, so the next readNextStartElement
                    // finds the following sibling.
                    const QString text = r.readElementText();
                    if (inNamespace) {
                        request.parameters.append({name, text});
                    }
                }
            }
            return;
        }
        r.skipCurrentElement();
    }
}

}  // namespace

// Returns the first value sent under that name, or a null QString when none was sent.
QString FakeSmsGateway::Request::parameter(const QString& name) const {
    for (const auto& [n, v] : parameters) {
        if (n == name) {
            return v;
        }
    }
    return QString();
}

FakeSmsGateway::FakeSmsGateway(bool tls, QObject* parent) : QObject(parent) {
    if (tls) {
        const TestCertificate& cert = testCertificate();
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(cert.certificate);
        conf.setPrivateKey(cert.key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(conf);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // A TLS server offers a connection once its handshake is done.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &FakeSmsGateway::onConnection);
    // Port 0 picks a free port that serverPort reports for endpoint; whether listening worked
    // shows in isListening.
    m_server->listen(QHostAddress::LocalHost, 0);
}

FakeSmsGateway::~FakeSmsGateway() {
    m_server->close();
    for (QTcpSocket* socket : m_buffers.keys()) {
        // Disconnecting from this first keeps abort from running the lambdas that use this object
        // while it is being destroyed.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool FakeSmsGateway::isListening() const { return m_server->isListening(); }

QUrl FakeSmsGateway::endpoint() const {
    QUrl url;
    url.setScheme(qobject_cast<QSslServer*>(m_server.get()) ? "https" : "http");
    url.setHost("127.0.0.1");
    url.setPort(m_server->serverPort());
    url.setPath("/Service.asmx");
    return url;
}

SmsGatewaySettings FakeSmsGateway::settings(int timeoutMs) const {
    SmsGatewaySettings s;
    s.endpoint = endpoint();
    s.serviceNamespace = kNamespace;
    s.timeoutMs = timeoutMs;
    return s;
}

void FakeSmsGateway::configure(IniFile& ini, double timeoutSeconds) const {
    ini.write("sms", "Endpoint", endpoint().toString());
    ini.write("sms", "Namespace", kNamespace);
    ini.write("sms", "Timeout", QString::number(timeoutSeconds));
}

// Runs the event loop in slices of up to 50 ms; requests grows only in onData.
bool FakeSmsGateway::waitForRequests(int count) {
    const QDeadlineTimer deadline(5000);
    while (requests.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return requests.size() >= count;
}

void FakeSmsGateway::onConnection() {
    // Takes every pending connection, as one signal may stand for several.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // A socket may already hold data when handed over; it is read now rather than left for a
        // later readyRead.
        if (socket->bytesAvailable() > 0) {
            onData(socket);
        }
    }
}

void FakeSmsGateway::onData(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Headers are parsed again on each read until the whole body is there; nothing is consumed
    // before that.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // Example: "POST /Service.asmx HTTP/1.1" gives method POST and path /Service.asmx; trimmed
    // removes the \r left by splitting on \n.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            // Names are stored in lower case so any spelling of Content-Length is found; a
            // repeated header keeps its last value.
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
    }
    // A missing or non-numeric Content-Length reads as 0, which takes the body as empty.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    // Example: headers ending at offset 100 with length 50 need 154 bytes, 4 of them for the blank
    // line.
    if (buffer.size() < headerEnd + 4 + length) {
        return;
    }
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    readSoapBody(request);
    // The request is recorded before any reply, so requests answered Silent are counted too.
    requests.append(request);
    respond(socket, request);
}

void FakeSmsGateway::respond(QTcpSocket* socket, const Request& request) {
    // answer and results are read when a request completes, so changing them affects requests that
    // complete afterwards.
    switch (answer) {
        case Answer::Result:
            socket->write(httpResponse("200 OK", "text/xml; charset=utf-8",
                                       resultEnvelope(request.operation,
                                                      results.value(request.operation))));
            break;
        case Answer::Fault:
            socket->write(httpResponse("500 Internal Server Error", "text/xml; charset=utf-8",
                                       faultEnvelope(faultText)));
            break;
        case Answer::HttpError:
            socket->write(httpResponse("503 Service Unavailable", "text/html",
                                       "<html><body>Service Unavailable</body></html>"));
            break;
        case Answer::Redirect: {
            QUrl elsewhere = endpoint();
            elsewhere.setPath("/Other.asmx");
            socket->write("HTTP/1.1 307 Temporary Redirect\r\nLocation: " +
                          elsewhere.toEncoded() +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            break;
        }
        case Answer::NotXml:
            socket->write(httpResponse("200 OK", "text/plain", "OK 1/2/3/4"));
            break;
        // 32 chunks of 64 KiB make 2 MiB with no length, ended by the close; writing stops early
        // once the socket is no longer connected, and return skips the shared close below.
        case Answer::Huge: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                          "Connection: close\r\n\r\n");
            const QByteArray chunk(64 * 1024, 'x');
            for (int i = 0; i < 32 && socket->state() == QAbstractSocket::ConnectedState; ++i) {
                socket->write(chunk);
            }
            socket->disconnectFromHost();
            return;
        }
        // The socket stays open until the client closes it or the gateway is destroyed.
        case Answer::Silent:
            return;
        case Answer::CutReply:
            socket->write("HTTP/1.1 200 OK\r\nContent-Ty");
            break;
        case Answer::Chunked: {
            const QByteArray body =
                resultEnvelope(request.operation, results.value(request.operation));
            QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                             "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            // The body goes out in 7-byte chunks, each with a hex size and an extension: a 20-byte
            // body gives sizes 7, 7 and 6. A zero-size chunk with a trailer header ends it.
            for (qsizetype at = 0; at < body.size(); at += 7) {
                const QByteArray part = body.mid(at, 7);
                out += QByteArray::number(part.size(), 16) + ";x=y\r\n" + part + "\r\n";
            }
            out += "0\r\nX-Trailer: t\r\n\r\n";
            socket->write(out);
            break;
        }
    }
    // disconnectFromHost closes only after the written data has been sent.
    socket->disconnectFromHost();
}

}  // namespace velstra::test
