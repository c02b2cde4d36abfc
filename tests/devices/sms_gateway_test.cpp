/*
 * Exercises SmsGateway against FakeSmsGateway, a local HTTP or HTTPS server that records each
 * request and answers in a chosen way. The tests check the SOAP 1.1 request a call sends. They
 * also check how each reply or failure maps to an SmsError with a text that hides the password,
 * that a request is never sent twice, and that a blocking call keeps the event loop running.
 * Background calls through start() and SmsCall, the readSoapReply parser on its own, and settings
 * read from confg.ini are covered too.
 */
#include "devices/sms_gateway.h"
#include "support/fake_sms_gateway.h"

#include <QSignalSpy>
#include <QTest>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

namespace {

// Holds XML-special characters, a quote and a non-ASCII character, so the tests exercise escaping
// in the request and masking in error texts.
const QString kPassword = QStringLiteral("pw<&>\"秘");

}  // namespace

TEST(SmsGateway, SendMessagesIsOneSoap11PostWithItsParametersInOrder) {
    FakeSmsGateway fake;
    ASSERT_TRUE(fake.isListening());
    fake.results["SendMessages"] = QStringLiteral("发送成功:1234");
    SmsGateway gateway(fake.settings());

    // Markup and an entity in the message must reach the fake as the same text after it parses the
    // XML, which requires the gateway to escape parameters.
    const QString msg = QStringLiteral("尊敬的会员：您本次消费12.5元 <b>&amp;\"'");
    const SmsReply reply = gateway.call(
        Service1Soap::SendMessages("acct", kPassword, "13800138000", msg, ""));

    ASSERT_TRUE(reply.ok()) << reply.errorText.toStdString();
    EXPECT_EQ(reply.result, QStringLiteral("发送成功:1234"));
    ASSERT_EQ(fake.requests.size(), 1);
    const FakeSmsGateway::Request& r = fake.requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/Service.asmx");
    EXPECT_EQ(r.headers.value("soapaction"), "\"http://sms.test/SendMessages\"");
    EXPECT_EQ(r.headers.value("content-type"), "text/xml; charset=utf-8");
    EXPECT_EQ(r.headers.value("user-agent"), "Borland SOAP 1.2");
    EXPECT_TRUE(r.body.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(r.operation, "SendMessages");
    EXPECT_EQ(r.operationNamespace, FakeSmsGateway::kNamespace);
    // Compared as an ordered list of pairs, so parameter order and the empty otime both count.
    const QList<std::pair<QString, QString>> expected = {
        {"uid", "acct"}, {"pwd", kPassword}, {"tos", "13800138000"}, {"msg", msg}, {"otime", ""}};
    EXPECT_EQ(r.parameters, expected);
}

TEST(SmsGateway, ReadsAChunkedReply) {
    FakeSmsGateway fake;
    // The fake answers with chunked transfer encoding, so the reply carries no length up front.
    fake.answer = FakeSmsGateway::Answer::Chunked;
    fake.results["GetUserInfo"] = QStringLiteral("1/某公司/88.5/x");
    SmsGateway gateway(fake.settings());
    const SmsReply reply = gateway.call(Service1Soap::GetUserInfo("acct", "secret"));
    ASSERT_TRUE(reply.ok()) << reply.errorText.toStdString();
    EXPECT_EQ(reply.result, QStringLiteral("1/某公司/88.5/x"));
}

TEST(SmsGateway, GetUserInfoSendsUidAndPwdAndWorksOverHttps) {
    // The fake listens with TLS and hands out an https endpoint; the call must succeed just as
    // over plain HTTP.
    FakeSmsGateway fake(/*tls=*/true);
    ASSERT_TRUE(fake.isListening());
    EXPECT_EQ(fake.endpoint().scheme(), "https");
    fake.results["GetUserInfo"] = QStringLiteral("1/某公司/88.5/x");
    SmsGateway gateway(fake.settings());

    const SmsReply reply = gateway.call(Service1Soap::GetUserInfo("acct", "secret"));

    ASSERT_TRUE(reply.ok()) << reply.errorText.toStdString();
    EXPECT_EQ(reply.result, QStringLiteral("1/某公司/88.5/x"));
    ASSERT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(fake.requests[0].headers.value("soapaction"), "\"http://sms.test/GetUserInfo\"");
    const QList<std::pair<QString, QString>> expected = {{"uid", "acct"}, {"pwd", "secret"}};
    EXPECT_EQ(fake.requests[0].parameters, expected);
}

TEST(SmsGateway, EachFailureGivesItsKindAndATextWithoutThePassword) {
    struct Case {
        const char* name;
        FakeSmsGateway::Answer answer;
        SmsError expected;
    };
    const Case cases[] = {
        {"fault", FakeSmsGateway::Answer::Fault, SmsError::SoapFault},
        {"http error", FakeSmsGateway::Answer::HttpError, SmsError::HttpStatus},
        // The password goes nowhere but to the configured endpoint.
        {"redirect", FakeSmsGateway::Answer::Redirect, SmsError::HttpStatus},
        {"not xml", FakeSmsGateway::Answer::NotXml, SmsError::BadReply},
        {"huge", FakeSmsGateway::Answer::Huge, SmsError::TooLarge},
        {"silent", FakeSmsGateway::Answer::Silent, SmsError::Timeout},
        // The gateway may have sent the text before the line dropped: the
        // request goes once, never again by itself.
        {"cut reply", FakeSmsGateway::Answer::CutReply, SmsError::CutOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSmsGateway fake;
        fake.answer = c.answer;
        // A service that echoes the request in its fault must not reveal the password.
        fake.faultText = QStringLiteral("Invalid login acct/") + kPassword;
        // A 400 ms timeout keeps the silent case short. The 300 ms wait after the reply leaves
        // room for any resend to reach the fake before its requests are counted.
        SmsGateway gateway(fake.settings(/*timeoutMs=*/400));
        const SmsReply reply =
            gateway.call(Service1Soap::SendMessages("acct", kPassword, "138", "hi", ""));
        EXPECT_EQ(reply.error, c.expected);
        // Any resend would have arrived by now.
        QTest::qWait(300);
        EXPECT_EQ(fake.requests.size(), 1);
        EXPECT_TRUE(reply.result.isEmpty());
        EXPECT_FALSE(reply.errorText.isEmpty());
        EXPECT_FALSE(reply.errorText.contains(kPassword)) << reply.errorText.toStdString();
        if (c.answer == FakeSmsGateway::Answer::CutReply) {
            EXPECT_TRUE(reply.errorText.contains(QStringLiteral("无法确定短信是否已经发出")))
                << reply.errorText.toStdString();
        }
        // Only the password inside the fault text becomes ***; the rest of the service's wording
        // is kept.
        if (c.answer == FakeSmsGateway::Answer::Fault) {
            EXPECT_TRUE(reply.errorText.contains("Invalid login acct/***"))
                << reply.errorText.toStdString();
        }
    }
}

TEST(SmsGateway, NoServerAndNoEndpointAreReported) {
    // Listening and then closing yields a local port with nothing behind it, so connecting is
    // refused and reported as NoConnection.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    SmsGatewaySettings s;
    s.endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/Service.asmx").arg(closed.serverPort()));
    closed.close();
    SmsGateway refused(s);
    EXPECT_EQ(refused.call(Service1Soap::GetUserInfo("a", kPassword)).error,
              SmsError::NoConnection);

    // A gateway built without settings has no endpoint, which gives NotConfigured with a non-empty
    // text.
    SmsGateway unset;
    const SmsReply reply = unset.call(Service1Soap::GetUserInfo("a", kPassword));
    EXPECT_EQ(reply.error, SmsError::NotConfigured);
    EXPECT_FALSE(reply.errorText.isEmpty());
}

TEST(SmsGateway, WaitingKeepsTheEventLoopRunning) {
    FakeSmsGateway fake;
    fake.answer = FakeSmsGateway::Answer::Silent;
    SmsGateway gateway(fake.settings(/*timeoutMs=*/500));
    bool ticked = false;
    // The 50 ms timer can fire only if call() processes events while it waits up to 500 ms on the
    // silent fake.
    QTimer::singleShot(50, [&] { ticked = true; });
    EXPECT_EQ(gateway.call(Service1Soap::GetUserInfo("a", "b")).error, SmsError::Timeout);
    EXPECT_TRUE(ticked);
}

TEST(SmsGateway, BackgroundCallReportsOnceAndEndsQuietlyWithItsGateway) {
    FakeSmsGateway fake;
    fake.results["SendMessages"] = "1";
    SmsGateway gateway(fake.settings());
    // start() returns an SmsCall at once; it emits finished exactly once, with the SmsReply as its
    // argument.
    SmsCall* call = gateway.start(Service1Soap::SendMessages("a", "b", "138", "x", ""));
    QSignalSpy finished(call, &SmsCall::finished);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].value<SmsReply>().result, "1");

    // A gateway that goes away while its call waits takes the call with it.
    fake.answer = FakeSmsGateway::Answer::Silent;
    auto owner = std::make_unique<SmsGateway>(fake.settings());
    SmsCall* pending = owner->start(Service1Soap::SendMessages("a", "b", "138", "x", ""));
    QSignalSpy pendingFinished(pending, &SmsCall::finished);
    // Waiting for both requests guarantees the second call is in flight when its gateway is
    // destroyed. After that, pending is not touched again, and processing events must deliver no
    // finished signal.
    ASSERT_TRUE(fake.waitForRequests(2));
    owner.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(pendingFinished.count(), 0);
}

TEST(SmsGateway, ReadsRepliesOfEveryShape) {
    const QByteArray head =
        "<?xml version=\"1.0\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
    const QByteArray tail = "</soap:Body></soap:Envelope>";
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        SmsError error;
        QString result;
    };
    // The result is the text inside the element nested in the Body's first child. An absent or
    // empty result is a successful empty string, a missing or broken envelope is BadReply, and a
    // 404 or 500 status is HttpStatus whatever the body holds.
    const Case cases[] = {
        {"result", head + "<R xmlns=\"n\"><X>ok</X></R>" + tail, 200, SmsError::None, "ok"},
        {"empty result", head + "<R xmlns=\"n\"><X/></R>" + tail, 200, SmsError::None, ""},
        {"no result element", head + "<R xmlns=\"n\"/>" + tail, 200, SmsError::None, ""},
        {"empty body", head + tail, 200, SmsError::BadReply, ""},
        {"cut short", head + "<R xmlns=\"n\"><X>ok</X>", 200, SmsError::BadReply, ""},
        {"other document", "<html><body>hi</body></html>", 200, SmsError::BadReply, ""},
        {"empty", "", 200, SmsError::BadReply, ""},
        {"404 page", "<html/>", 404, SmsError::HttpStatus, ""},
        {"result with error status", head + "<R xmlns=\"n\"><X>ok</X></R>" + tail, 500,
         SmsError::HttpStatus, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmsReply reply = readSoapReply(c.body, c.status);
        EXPECT_EQ(reply.error, c.error) << reply.errorText.toStdString();
        EXPECT_EQ(reply.result, c.result);
    }
}

TEST(SmsGateway, SettingsComeFromConfgIni) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("confg.ini"));
    // An empty config gives no endpoint, the tempuri namespace and a 10000 ms timeout.
    SmsGatewaySettings defaults = SmsGatewaySettings::fromConfig(ini);
    EXPECT_TRUE(defaults.endpoint.isEmpty());
    EXPECT_EQ(defaults.serviceNamespace, "http://tempuri.org/");
    EXPECT_EQ(defaults.timeoutMs, 10000);

    // Section and key names match regardless of case. A bare host gains the /Service.asmx path,
    // and the timeout is read as seconds: 2.5 becomes 2500 ms.
    ini.write("sms", "endpoint", "https://sms.example.com");
    ini.write("SMS", "Namespace", "http://example.com/sms/");
    ini.write("sms", "Timeout", "2.5");
    const SmsGatewaySettings s = SmsGatewaySettings::fromConfig(ini);
    EXPECT_EQ(s.endpoint.toString(), "https://sms.example.com/Service.asmx");
    EXPECT_EQ(s.serviceNamespace, "http://example.com/sms/");
    EXPECT_EQ(s.timeoutMs, 2500);
}
