/*
 * Talks to the SMS service over a hand-written HTTP/1.1 exchange on a raw socket.
 * SmsGateway::start turns a SoapRequest into an XML envelope with soapEnvelope, wraps it in a POST
 * with Connection: close and hands the bytes to an SmsCall. The call connects (with TLS for
 * https), writes the bytes once the line is up and gathers everything that comes back. After each
 * arrival, error or close, readHttpResponse decides whether the reply is whole, and readSoapReply
 * turns its body into an SmsReply. The m_sent flag tells a failure to connect apart from a reply
 * cut off after the request went out, and finish reports once, masks the password and schedules
 * the call's deletion.
 */
#include "devices/sms_gateway.h"

#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace velstra {

namespace {

const QString kSoapEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kServicePath = QStringLiteral("/Service.asmx");

// XML 1.0 has no place for most control characters; a value holding one would
// make the whole request unreadable to the service.
QString xmlSafe(const QString& text) {
    // Works per UTF-16 unit: tab, LF, CR and everything from 0x20 up are kept except U+FFFE and
    // U+FFFF, so "a\x01b" becomes "ab" and surrogate pairs pass through intact.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D) {
            if (u != 0xFFFE && u != 0xFFFF) {
                out.append(c);
            }
        }
    }
    return out;
}

QString withoutSecret(QString text, const QString& secret) {
    // Every occurrence becomes "***"; an empty secret leaves the text as it is.
    if (!secret.isEmpty()) {
        text.replace(secret, QStringLiteral("***"));
    }
    return text;
}

// A URL given without a path means the service's usual place on that host.
QUrl serviceUrl(QUrl url) {
    if (url.path().isEmpty() || url.path() == QLatin1String("/")) {
        url.setPath(kServicePath);
    }
    return url;
}

}  // namespace

SmsGatewaySettings SmsGatewaySettings::fromConfig(const IniFile& ini) {
    SmsGatewaySettings s;
    const QString section = QStringLiteral("sms");
    // A missing or blank key keeps the struct's default.
    const QString endpoint = ini.read(section, QStringLiteral("Endpoint")).trimmed();
    if (!endpoint.isEmpty()) {
        s.endpoint = serviceUrl(QUrl(endpoint));
    }
    const QString ns = ini.read(section, QStringLiteral("Namespace")).trimmed();
    if (!ns.isEmpty()) {
        s.serviceNamespace = ns;
    }
    bool ok = false;
    // Example: "2.5" gives 2500 ms and "900" is capped at 600 s, giving 600000 ms; zero, a
    // negative number or text that is not a number keeps the default.
    const double seconds = ini.read(section, QStringLiteral("Timeout")).trimmed().toDouble(&ok);
    if (ok && seconds > 0) {
        s.timeoutMs = int(qMin(seconds, 600.0) * 1000);
    }
    return s;
}

namespace Service1Soap {

// The password goes both into the parameters and into secret, so finish can mask it in any error
// text; soapEnvelope writes the parameters in list order.
SoapRequest GetUserInfo(const QString& uid, const QString& pwd) {
    return {QStringLiteral("GetUserInfo"),
            {{QStringLiteral("uid"), uid}, {QStringLiteral("pwd"), pwd}},
            pwd};
}

SoapRequest SendMessages(const QString& uid, const QString& pwd, const QString& tos,
                         const QString& msg, const QString& otime) {
    return {QStringLiteral("SendMessages"),
            {{QStringLiteral("uid"), uid},
             {QStringLiteral("pwd"), pwd},
             {QStringLiteral("tos"), tos},
             {QStringLiteral("msg"), msg},
             {QStringLiteral("otime"), otime}},
            pwd};
}

}  // namespace Service1Soap

QByteArray soapEnvelope(const SoapRequest& request, const QString& serviceNamespace) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    // Namespaces declared before the first element land as declarations on Envelope.
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                     QStringLiteral("xsi"));
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    w.writeNamespace(kSoapEnvelopeNs, QStringLiteral("soap"));
    w.writeStartElement(kSoapEnvelopeNs, QStringLiteral("Envelope"));
    w.writeStartElement(kSoapEnvelopeNs, QStringLiteral("Body"));
    // <Operation xmlns="namespace">: the parameters inherit the namespace.
    w.writeStartElement(request.operation);
    // Written after writeStartElement, so the xmlns attribute belongs to the operation element.
    w.writeDefaultNamespace(serviceNamespace);
    for (const auto& [name, value] : request.parameters) {
        w.writeTextElement(name, xmlSafe(value));
    }
    // The three end calls close the operation, Body and Envelope in that order.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

namespace {

// Reads the text of the element the reader stands on, children's text included.
QString elementText(QXmlStreamReader& r) {
    return r.readElementText(QXmlStreamReader::IncludeChildElements);
}

}  // namespace

// Only the element's local name is checked for Envelope and Body; a Header or other sibling before
// Body is skipped. The status is weighed against how readable the body is: a readable SOAP fault
// is reported as SoapFault whatever the status, unreadable XML under a non-2xx status is reported
// as HttpStatus, and a readable non-fault reply with status 404 also ends as HttpStatus. Example:
// 500 with a Fault gives SoapFault, 404 with an HTML page gives HttpStatus, and 200 with an HTML
// page gives BadReply.
SmsReply readSoapReply(const QByteArray& body, int httpStatus) {
    const bool statusOk = httpStatus >= 200 && httpStatus < 300;
    auto httpError = [&] {
        return SmsReply{SmsError::HttpStatus, {},
                        QStringLiteral("短信网关返回HTTP错误%1").arg(httpStatus)};
    };
    auto badReply = [&] {
        if (!statusOk) {
            return httpError();
        }
        return SmsReply{SmsError::BadReply, {}, QStringLiteral("短信网关的回复无法识别")};
    };

    QXmlStreamReader r(body);
    // Envelope, then Body.
    if (!r.readNextStartElement() || r.name() != QLatin1String("Envelope")) {
        return badReply();
    }
    bool inBody = false;
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("Body")) {
            inBody = true;
            break;
        }
        r.skipCurrentElement();
    }
    if (!inBody || !r.readNextStartElement()) {
        return badReply();
    }
    // A Fault counts only in the envelope namespace; a Fault element in another namespace is read
    // as an ordinary response.
    if (r.name() == QLatin1String("Fault") && r.namespaceUri() == kSoapEnvelopeNs) {
        QString faultString;
        QString faultCode;
        while (r.readNextStartElement()) {
            if (r.name() == QLatin1String("faultstring")) {
                faultString = elementText(r).trimmed();
            } else if (r.name() == QLatin1String("faultcode")) {
                faultCode = elementText(r).trimmed();
            } else {
                r.skipCurrentElement();
            }
        }
        // The fault's children are read to the end of the Fault element first, so a broken
        // document is not reported as a fault.
        if (r.hasError()) {
            return badReply();
        }
        // faultstring is preferred; faultcode is used when the fault has no readable string.
        const QString detail = faultString.isEmpty() ? faultCode : faultString;
        return {SmsError::SoapFault, {}, QStringLiteral("短信网关报告错误：%1").arg(detail)};
    }
    // The operation's response element holds one element with the result text;
    // a service may leave it out for an empty result.
    QString result;
    // With no child element the result stays empty, and a well-formed 2xx reply still counts as a
    // success.
    if (r.readNextStartElement()) {
        result = elementText(r);
    }
    // Read to the end so that a broken document is not taken for a reply.
    while (!r.atEnd()) {
        r.readNext();
    }
    if (r.hasError()) {
        return badReply();
    }
    if (!statusOk) {
        return httpError();
    }
    return {SmsError::None, result, {}};
}

namespace {

// What an operator reads when the gateway cannot be reached; Qt's own text
// follows in brackets for whoever looks after the network.
QString connectionFailure(const QTcpSocket& socket, const QString& host) {
    QString cause;
    // Errors not named below fall to a generic cause; the host and Qt's errorString are always
    // appended.
    switch (socket.error()) {
        case QAbstractSocket::ConnectionRefusedError:
            cause = QStringLiteral("对方拒绝连接，请检查网关地址和端口");
            break;
        case QAbstractSocket::HostNotFoundError:
            cause = QStringLiteral("找不到该主机，请检查网关地址和网络");
            break;
        case QAbstractSocket::NetworkError:
        case QAbstractSocket::SocketTimeoutError:
            cause = QStringLiteral("网络不通，请检查网络");
            break;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            cause = QStringLiteral("安全连接（TLS）未能建立，网关的证书不被信任或已过期");
            break;
        case QAbstractSocket::ProxyConnectionRefusedError:
        case QAbstractSocket::ProxyConnectionClosedError:
        case QAbstractSocket::ProxyConnectionTimeoutError:
        case QAbstractSocket::ProxyNotFoundError:
        case QAbstractSocket::ProxyProtocolError:
        case QAbstractSocket::ProxyAuthenticationRequiredError:
            cause = QStringLiteral("代理服务器不可用");
            break;
        default:
            cause = QStringLiteral("连接失败");
            break;
    }
    return QStringLiteral("无法连接短信网关%1：%2（%3）").arg(host, cause, socket.errorString());
}

// Used whenever the request went out but the reply ended before it was whole; it asks the operator
// not to resend at once.
const QString kCutOffText = QStringLiteral(
    "短信网关在回复完成前断开了连接，无法确定短信是否已经发出；请勿马上重发，"
    "可稍后查询短信余额或向短信平台核实");

// Parses a chunked body; false while more is needed, *broken when it cannot be read.
bool readChunked(const QByteArray& data, qsizetype at, QByteArray* body, bool* broken) {
    // The body is rebuilt from the start of the chunked data on every call, so the caller can pass
    // the whole buffer again as more bytes arrive.
    body->clear();
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0) {
            return false;
        }
        QByteArray sizeText = data.mid(at, lineEnd - at);
        // A chunk extension after ';' is dropped, so "1a;x=y" reads as size 0x1a = 26.
        const qsizetype extension = sizeText.indexOf(';');
        if (extension >= 0) {
            sizeText.truncate(extension);
        }
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        // A single chunk larger than kSmsReplyLimit is refused at once instead of waiting for it.
        if (!ok || size < 0 || size > kSmsReplyLimit) {
            *broken = true;
            return false;
        }
        at = lineEnd + 2;
        if (size == 0) {
            // Trailer lines up to an empty line.
            for (;;) {
                const qsizetype end = data.indexOf("\r\n", at);
                if (end < 0) {
                    return false;
                }
                if (end == at) {
                    return true;
                }
                at = end + 2;
            }
        }
        // Waits until the chunk's data and the two bytes after it have arrived.
        if (data.size() < at + size + 2) {
            return false;
        }
        body->append(data.constData() + at, size);
        // The running total is checked as well, so many small chunks cannot grow the body past the
        // limit.
        if (body->size() > kSmsReplyLimit) {
            *broken = true;
            return false;
        }
        at += size + 2;
    }
}

}  // namespace

bool readHttpResponse(const QByteArray& received, bool closed, HttpResponse* out, bool* broken) {
    *broken = false;
    qsizetype headerEnd = received.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        *broken = closed;
        return false;
    }
    // Split on LF only; trimmed() later removes each line's trailing CR.
    const QList<QByteArray> lines = received.left(headerEnd).split('\n');
    // Example: "HTTP/1.1 200 OK" splits into "HTTP/1.1", "200" and "OK"; the reason text is never
    // read.
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
        *broken = true;
        return false;
    }
    // An interim 1xx reply is followed by the real one.
    if (status < 200) {
        // Example: "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK..." is parsed again from the
        // second status line.
        return readHttpResponse(received.mid(headerEnd + 4), closed, out, broken);
    }
    qlonglong length = -1;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A line with no colon, or one that starts with a colon, is not a header and is passed
        // over.
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            length = value.toLongLong(&ok);
            if (!ok || length < 0) {
                *broken = true;
                return false;
            }
        } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
            chunked = true;
        }
    }
    out->status = status;
    const qsizetype bodyStart = headerEnd + 4;
    // Chunked encoding takes precedence over any Content-Length.
    if (chunked) {
        const bool complete = readChunked(received, bodyStart, &out->body, broken);
        if (!complete && closed) {
            *broken = true;
        }
        return complete;
    }
    if (length >= 0) {
        // Bytes beyond the stated length are ignored. Example: length 10 with 6 bytes arrived
        // waits; if the connection is already closed, the reply is broken.
        if (received.size() - bodyStart >= length) {
            out->body = received.mid(bodyStart, length);
            return true;
        }
        *broken = closed;
        return false;
    }
    // No length: the body runs to the end of the connection.
    if (closed) {
        out->body = received.mid(bodyStart);
        return true;
    }
    return false;
}

SmsCall::SmsCall(const QUrl& endpoint, QByteArray request, const SoapRequest& soap,
                 int timeoutMs, QObject* parent)
    : QObject(parent), m_endpoint(endpoint), m_request(std::move(request)),
      m_timer(new QTimer(this)), m_secret(soap.secret), m_timeoutMs(timeoutMs) {
    // Single-shot: one time-out ends the call, and finish ignores anything after it.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The extra clause is added once m_sent is set, because the service may already have acted
        // on the request.
        fail(SmsError::Timeout,
             QStringLiteral("短信网关在%1秒内没有回复").arg(double(m_timeoutMs) / 1000.0) +
                 (m_sent ? QStringLiteral("，无法确定短信是否已经发出") : QString()));
    });
}

void SmsCall::send() {
    const bool tls = m_endpoint.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // The URL's own port wins; otherwise 443 for https and 80 for http.
    const quint16 port = quint16(m_endpoint.port(tls ? 443 : 80));
    QTcpSocket* socket = nullptr;
    if (tls) {
        auto* ssl = new QSslSocket(this);
        // The certificate must be valid and name this host; no error is ignored.
        ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
        connect(ssl, &QSslSocket::encrypted, this, [this] {
            // m_sent is set just before the write, so any failure after this point is treated as
            // possibly sent.
            m_sent = true;
            m_socket->write(m_request);
        });
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, [this] {
            m_sent = true;
            m_socket->write(m_request);
        });
    }
    m_socket = socket;
    connect(socket, &QTcpSocket::readyRead, this, &SmsCall::onData);
    connect(socket, &QTcpSocket::disconnected, this, &SmsCall::onClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &SmsCall::onSocketError);
    // Started before connecting, so one time-out covers name lookup, connecting, the handshake and
    // the whole reply.
    m_timer->start(m_timeoutMs);
    if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
        ssl->connectToHostEncrypted(m_endpoint.host(), port);
    } else {
        socket->connectToHost(m_endpoint.host(), port);
    }
}

void SmsCall::onData() {
    if (!m_socket || m_finished) {
        return;
    }
    // The whole buffer is parsed again after each arrival.
    m_received += m_socket->readAll();
    // Headers and chunk lines are allowed a little room above the body's limit.
    if (m_received.size() > kSmsReplyLimit + 64 * 1024) {
        fail(SmsError::TooLarge, QStringLiteral("短信网关的回复过大（超过1MB）"));
        return;
    }
    readReply(/*closed=*/false);
}

bool SmsCall::readReply(bool closed) {
    HttpResponse response;
    bool broken = false;
    if (readHttpResponse(m_received, closed, &response, &broken)) {
        if (response.body.size() > kSmsReplyLimit) {
            fail(SmsError::TooLarge, QStringLiteral("短信网关的回复过大（超过1MB）"));
        } else {
            finish(readSoapReply(response.body, response.status));
        }
        return true;
    }
    // A reply that can never be read also ends the call: CutOff when the line is closed, BadReply
    // when it is still open.
    if (broken) {
        if (closed) {
            fail(SmsError::CutOff, kCutOffText);
        } else {
            fail(SmsError::BadReply, QStringLiteral("短信网关的回复无法识别（不是HTTP回复）"));
        }
        return true;
    }
    return false;
}

void SmsCall::onClosed() {
    if (!m_socket || m_finished) {
        return;
    }
    // The socket is drained before parsing, because bytes can still be waiting when disconnected
    // fires.
    m_received += m_socket->readAll();
    // If the request never went out, the socket's error names why the connection failed.
    if (!m_sent) {
        fail(SmsError::NoConnection, connectionFailure(*m_socket, m_endpoint.host()));
        return;
    }
    // On close, a body without a length runs to the end and is complete; anything still incomplete
    // was cut off.
    if (!readReply(/*closed=*/true)) {
        fail(SmsError::CutOff, kCutOffText);
    }
}

void SmsCall::onSocketError() {
    if (!m_socket || m_finished) {
        return;
    }
    // The service closing its end after a Connection: close reply is handled as an ordinary close.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    if (m_sent) {
        // The request went out; a reply already complete still counts.
        m_received += m_socket->readAll();
        if (!readReply(/*closed=*/true)) {
            fail(SmsError::CutOff, kCutOffText);
        }
        return;
    }
    fail(SmsError::NoConnection, connectionFailure(*m_socket, m_endpoint.host()));
}

void SmsCall::dropSocket() {
    // disconnect(this) comes first so that abort() cannot call back into onClosed or
    // onSocketError; deleteLater is used because this may run inside one of the socket's own
    // signals.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void SmsCall::cancel() {
    if (m_finished) {
        return;
    }
    // Setting m_finished makes the time-out and any queued socket events return early.
    m_finished = true;
    m_timer->stop();
    dropSocket();
    deleteLater();
}

void SmsCall::fail(SmsError error, const QString& text) {
    finish({error, {}, text});
}

void SmsCall::finish(SmsReply reply) {
    // The guard makes a second ending a no-op, for example a time-out that fires while data is
    // being read.
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_timer->stop();
    dropSocket();
    // The password is masked before the reply is stored and emitted.
    reply.errorText = withoutSecret(reply.errorText, m_secret);
    m_reply = reply;
    emit finished(m_reply);
    // Deletion waits for the event loop, so receivers of finished can still read reply().
    deleteLater();
}

SmsGateway::SmsGateway(SmsGatewaySettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)) {}

SmsGateway::~SmsGateway() {
    // Calls still under way end quietly: whoever waited on them is going too.
    for (SmsCall* call : findChildren<SmsCall*>(Qt::FindDirectChildrenOnly)) {
        // cancel() drops each socket without emitting finished before Qt deletes the children.
        call->cancel();
    }
}

SmsCall* SmsGateway::start(const SoapRequest& request) {
    const QUrl& url = m_settings.endpoint;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // An unusable endpoint still gets a call object, with an empty request that is never sent.
        auto* call = new SmsCall(url, {}, request, m_settings.timeoutMs, this);
        // The call is the context object, so the failure is not delivered if the call is gone
        // first.
        QTimer::singleShot(0, call, [call] {
            call->fail(SmsError::NotConfigured,
                       QStringLiteral("未设置短信网关地址（confg.ini [sms] Endpoint）"));
        });
        return call;
    }
    const QByteArray body = soapEnvelope(request, m_settings.serviceNamespace);
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty()) {
        path = "/";
    }
    if (url.hasQuery()) {
        path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) {
        host = '[' + host + ']';  // an IPv6 address
    }
    if (url.port() != -1) {
        host += ':' + QByteArray::number(url.port());
    }
    // A redirect is not followed: the request carries the account password,
    // and only the configured endpoint is to get it. It ends as an HTTP error.
    QByteArray http = "POST " + path + " HTTP/1.1\r\n";
    http += "Host: " + host + "\r\n";
    http += "Content-Type: text/xml; charset=utf-8\r\n";
    http += "User-Agent: Borland SOAP 1.2\r\n";
    // The namespace and the operation are joined directly, e.g. "urn:x/" and "SendMessages" give
    // "urn:x/SendMessages"; CR, LF and quotes are removed so the value cannot break out of the
    // header line.
    QByteArray action = (m_settings.serviceNamespace + request.operation).toUtf8();
    action.replace('\r', "").replace('\n', "").replace('"', "");
    http += "SOAPAction: \"" + action + "\"\r\n";
    // The length counts the envelope's bytes, not its characters.
    http += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Connection: close lets a reply without a length end when the connection closes.
    http += "Connection: close\r\n\r\n";
    http += body;
    auto* call = new SmsCall(url, http, request, m_settings.timeoutMs, this);
    call->send();
    return call;
}

SmsReply SmsGateway::call(const SoapRequest& request) {
    // What comes back when the call is cancelled before its answer.
    SmsReply result{SmsError::NoConnection, {}, QStringLiteral("短信网关调用已取消")};
    QEventLoop loop;
    SmsCall* call = start(request);
    // The loop is the context object, so the lambda's reference captures are disconnected when the
    // loop goes away.
    connect(call, &SmsCall::finished, &loop, [&](const SmsReply& reply) {
        result = reply;
        loop.quit();
    });
    // destroyed quits the loop as well, so a call that never emits finished still returns here.
    connect(call, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

}  // namespace velstra
