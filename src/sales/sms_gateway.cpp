/*
 * Builds SOAP requests for an SMS web service, posts them over HTTP and reads each answer into an
 * SmsReply. Settings come from the ini's sms section, and the Service1Soap functions build each
 * SoapRequest with the password as its secret. SmsGateway::start posts the envelope and wraps the
 * network reply in an SmsCall, which owns a timeout timer and a size cap, emits finished at most
 * once with the secret masked in its error text, and then deletes itself. SmsGateway::call waits
 * for that signal in a local event loop.
 */
#include "sales/sms_gateway.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace velstra {

namespace {

// Used both to write the envelope and to tell a Fault from an operation's own element.
const QString kSoapEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kServicePath = QStringLiteral("/Service.asmx");

// XML 1.0 has no place for most control characters; a value holding one would
// make the whole request unreadable to the service.
QString xmlSafe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        // Keeps tab, line feed, carriage return and every unit from 0x20 up.
        if (u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D) {
            // The two noncharacters are dropped as well.
            if (u != 0xFFFE && u != 0xFFFF) {
                out.append(c);
            }
        }
    }
    return out;
}

QString withoutSecret(QString text, const QString& secret) {
    // Replacing an empty string would insert the mask between every character, hence the guard.
    if (!secret.isEmpty()) {
        text.replace(secret, QStringLiteral("***"));
    }
    return text;
}

// A URL given without a path means the service's usual place on that host.
QUrl serviceUrl(QUrl url) {
    // A bare host becomes that host with /Service.asmx, while a URL that already has its own path
    // keeps it.
    if (url.path().isEmpty() || url.path() == QLatin1String("/")) {
        url.setPath(kServicePath);
    }
    return url;
}

}  // namespace

SmsGatewaySettings SmsGatewaySettings::fromConfig(const IniFile& ini) {
    SmsGatewaySettings s;
    const QString section = QStringLiteral("sms");
    const QString endpoint = ini.read(section, QStringLiteral("Endpoint")).trimmed();
    if (!endpoint.isEmpty()) {
        s.endpoint = serviceUrl(QUrl(endpoint));
    }
    const QString ns = ini.read(section, QStringLiteral("Namespace")).trimmed();
    if (!ns.isEmpty()) {
        s.serviceNamespace = ns;
    }
    bool ok = false;
    const double seconds = ini.read(section, QStringLiteral("Timeout")).trimmed().toDouble(&ok);
    // A timeout given as "2.5" becomes 2500 ms, and anything above 600 seconds is cut to 600. Text
    // that is not a number, or zero or less, keeps the default.
    if (ok && seconds > 0) {
        s.timeoutMs = int(qMin(seconds, 600.0) * 1000);
    }
    return s;
}

namespace Service1Soap {

// The password doubles as the secret, so it is masked in any error text this call produces.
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
    // Declared before the first element, so the prefixes appear on Envelope itself.
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                     QStringLiteral("xsi"));
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    w.writeNamespace(kSoapEnvelopeNs, QStringLiteral("soap"));
    w.writeStartElement(kSoapEnvelopeNs, QStringLiteral("Envelope"));
    w.writeStartElement(kSoapEnvelopeNs, QStringLiteral("Body"));
    // <Operation xmlns="namespace">: the parameters inherit the namespace.
    w.writeStartElement(request.operation);
    w.writeDefaultNamespace(serviceNamespace);
    for (const auto& [name, value] : request.parameters) {
        // The writer escapes markup characters itself; xmlSafe only removes what XML cannot hold
        // at all.
        w.writeTextElement(name, xmlSafe(value));
    }
    // Closes the operation, Body and Envelope in that order.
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

SmsReply readSoapReply(const QByteArray& body, int httpStatus) {
    const bool statusOk = httpStatus >= 200 && httpStatus < 300;
    auto httpError = [&] {
        return SmsReply{SmsError::HttpStatus, {},
                        QStringLiteral("短信网关返回HTTP错误%1").arg(httpStatus)};
    };
    // When the status is not 2xx, an unreadable body is reported as the HTTP error, so an HTML
    // error page yields the status code.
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
    // Skips elements such as a Header until Body is found.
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
    // A Fault is reported as such whatever the HTTP status, and SOAP services usually send one
    // with a 500 status.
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
        if (r.hasError()) {
            return badReply();
        }
        // faultstring is preferred, and faultcode is used when it is missing.
        const QString detail = faultString.isEmpty() ? faultCode : faultString;
        return {SmsError::SoapFault, {}, QStringLiteral("短信网关报告错误：%1").arg(detail)};
    }
    // The operation's response element holds one element with the result text;
    // a service may leave it out for an empty result.
    QString result;
    // The first child, such as a SendMessagesResult element, is taken as the result.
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
    // A well-formed reply without a fault still counts as failed when the status is not 2xx.
    if (!statusOk) {
        return httpError();
    }
    return {SmsError::None, result, {}};
}

SmsCall::SmsCall(QNetworkReply* reply, const SoapRequest& request, int timeoutMs,
                 QObject* parent)
    : QObject(parent), m_network(reply), m_timer(new QTimer(this)), m_secret(request.secret),
      m_timeoutMs(timeoutMs) {
    // With a null reply nothing is connected and the timer is not started; start delivers the
    // failure instead.
    m_timer->setSingleShot(true);
    if (!reply) {
        return;
    }
    connect(m_timer, &QTimer::timeout, this, [this] { abortFor(SmsError::Timeout); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // Aborts as soon as either the bytes received or the announced size pass the limit. An
        // unknown total comes as -1 and passes.
        if (received > kSmsReplyLimit || total > kSmsReplyLimit) {
            abortFor(SmsError::TooLarge);
        }
    });
    connect(reply, &QNetworkReply::finished, this, &SmsCall::onFinished);
    m_timer->start(timeoutMs);
}

void SmsCall::abortFor(SmsError reason) {
    // Only the first reason is kept, and onFinished reports it when the aborted reply finishes.
    if (m_network && m_abortReason == SmsError::None) {
        m_abortReason = reason;
        m_network->abort();  // finished follows, at once
    }
}

// Ends without emitting finished. The reply is disconnected first, so its abort does not reach
// onFinished.
void SmsCall::cancel() {
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_timer->stop();
    if (m_network) {
        m_network->disconnect(this);
        m_network->abort();
        m_network->deleteLater();
    }
    deleteLater();
}

void SmsCall::fail(SmsError error, const QString& text) {
    finish({error, {}, text});
}

// The guard makes a second finish, or a finish after cancel, do nothing.
void SmsCall::finish(SmsReply reply) {
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_timer->stop();
    reply.errorText = withoutSecret(reply.errorText, m_secret);
    m_reply = reply;
    if (m_network) {
        m_network->deleteLater();
    }
    emit finished(m_reply);
    // Deleted later rather than now, so receivers of finished can still touch this object.
    deleteLater();
}

void SmsCall::onFinished() {
    QNetworkReply* reply = m_network;
    if (!reply || m_finished) {
        return;
    }
    // The abort reason is checked before the status, so a timeout is not reported as a failed
    // connection.
    switch (m_abortReason) {
        case SmsError::Timeout:
            fail(SmsError::Timeout,
                 QStringLiteral("短信网关在%1秒内没有回复").arg(double(m_timeoutMs) / 1000.0));
            return;
        case SmsError::TooLarge:
            fail(SmsError::TooLarge, QStringLiteral("短信网关的回复过大（超过1MB）"));
            return;
        default:
            break;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No HTTP answer at all: the host, the connection or TLS failed.
        fail(SmsError::NoConnection, QStringLiteral("无法连接短信网关%1：%2")
                                         .arg(reply->url().host(), reply->errorString()));
        return;
    }
    const QByteArray body = reply->readAll();
    // Checked again because downloadProgress need not fire for a short reply.
    if (body.size() > kSmsReplyLimit) {
        fail(SmsError::TooLarge, QStringLiteral("短信网关的回复过大（超过1MB）"));
        return;
    }
    finish(readSoapReply(body, status.toInt()));
}

SmsGateway::SmsGateway(SmsGatewaySettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_network(new QNetworkAccessManager(this)) {
    // A redirect is not followed: the request carries the account password,
    // and only the configured endpoint is to get it. It ends as an HTTP error.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

SmsGateway::~SmsGateway() {
    // Calls still under way end quietly: whoever waited on them is going too.
    for (SmsCall* call : findChildren<SmsCall*>(Qt::FindDirectChildrenOnly)) {
        call->cancel();
    }
}

SmsCall* SmsGateway::start(const SoapRequest& request) {
    // A missing or hostless endpoint yields a call that fails on the next turn of the event loop,
    // once the caller has connected to finished.
    if (!m_settings.endpoint.isValid() || m_settings.endpoint.host().isEmpty()) {
        auto* call = new SmsCall(nullptr, request, m_settings.timeoutMs, this);
        QTimer::singleShot(0, call, [call] {
            call->fail(SmsError::NotConfigured,
                       QStringLiteral("未设置短信网关地址（confg.ini [sms] Endpoint）"));
        });
        return call;
    }
    QNetworkRequest http(m_settings.endpoint);
    http.setHeader(QNetworkRequest::ContentTypeHeader,
                   QByteArrayLiteral("text/xml; charset=utf-8"));
    http.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Borland SOAP 1.2"));
    // Namespace and operation are joined with no separator, so the configured namespace must end
    // with its own.
    http.setRawHeader("SOAPAction",
                      '"' + (m_settings.serviceNamespace + request.operation).toUtf8() + '"');
    QNetworkReply* reply = m_network->post(http, soapEnvelope(request, m_settings.serviceNamespace));
    return new SmsCall(reply, request, m_settings.timeoutMs, this);
}

SmsReply SmsGateway::call(const SoapRequest& request) {
    // What comes back when the call is cancelled before its answer.
    SmsReply result{SmsError::NoConnection, {}, QStringLiteral("短信网关调用已取消")};
    QEventLoop loop;
    SmsCall* call = start(request);
    connect(call, &SmsCall::finished, &loop, [&](const SmsReply& reply) {
        result = reply;
        loop.quit();
    });
    // A call cancelled before its answer is destroyed without finished; this keeps the loop from
    // waiting forever and leaves the cancelled text as the result.
    connect(call, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A nested event loop, so other events, timers and UI included, run while waiting.
    loop.exec();
    return result;
}

}  // namespace velstra
