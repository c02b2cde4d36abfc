// ESC/POS printouts read back: the encoder's bytes decoded into commands and
// lines, the addresses a printer setting can hold, and the transport against
// the fake printer on loopback and a pseudo-terminal standing in for a device.

#include "devices/escpos.h"
#include "devices/escpos_transport.h"
#include "sales/sample_sale.h"
#include "support/fake_escpos_printer.h"
#include "support/money_support.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace velstra;
using namespace velstra::test;

namespace {

const QDateTime kNow(QDate(2026, 3, 4), QTime(14, 3, 22));

PrintoutContext context() {
    return PrintoutContext{QStringLiteral("收银台1"), QStringLiteral("张三"),
                           QStringLiteral("本店"), kNow};
}

TillSaleText cardSale() {
    return sampleCardSale({basketLine(QStringLiteral("可乐"), "12.5", "2", "1"),
                           basketLine(QStringLiteral("薯片"), "8", "1", "0.95")},
                          QStringLiteral("32.6"));
}

// The layout's texts as the printer is to print them: y, x, doubled, text.
QList<EscPosLine> layoutLines(const Printout& printout) {
    QList<EscPosLine> lines;
    int points = 10;
    for (const PrintStep& step : printout.steps) {
        if (step.kind == PrintStep::Kind::FontSize) {
            points = step.pointSize;
        } else if (step.kind == PrintStep::Kind::Text) {
            lines << EscPosLine{step.y, step.x, points >= 14, step.text};
        }
    }
    return lines;
}

QStringList describeLines(const QList<EscPosLine>& lines) {
    QStringList out;
    for (const EscPosLine& l : lines) {
        out << QStringLiteral("%1 %2 %3 %4").arg(l.y).arg(l.x).arg(l.doubled ? "x2" : "x1", l.text);
    }
    return out;
}

EscPosResult send(const QString& address, const QByteArray& bytes, int timeoutMs = 400) {
    EscPosTransportOptions options;
    options.timeoutMs = timeoutMs;
    const std::optional<EscPosAddress> parsed = parseEscPosAddress(address);
    if (!parsed) {
        ADD_FAILURE() << "no address: " << address.toStdString();
        return {};
    }
    return sendToEscPosPrinter(*parsed, bytes, options);
}

}  // namespace

TEST(EscPosEncoder, EveryPrintoutReadsBackAsItsLayout) {
    const Printout goodsLabel = velstra::goodsLabel(
        QStringLiteral("260304140322"), basketLine(QStringLiteral("可乐"), "12.5", "2", "1"),
        context());
    const Printout printouts[] = {
        cardSaleReceipt(cardSale(), context()),
        cashSaleReceipt(cardSale(), CashPayment{yuan("32.6"), yuan("50"), yuan("17.4")}, context()),
        pickupTicket(QStringLiteral("260304140322"), cardSale().basket[0], context()),
        goodsLabel,
    };
    for (const Printout& printout : printouts) {
        SCOPED_TRACE(printout.title().toStdString());
        const EscPosDocument document = encodeEscPos(printout);
        EXPECT_TRUE(document.unprintable.isEmpty());
        const DecodedEscPos decoded = decodeEscPos(document.bytes);
        // Same lines, same order, same y (the feeds), double size from 14 pt.
        EXPECT_EQ(describeLines(decoded.lines), describeLines(layoutLines(printout)));
        EXPECT_TRUE(decoded.unknown.isEmpty()) << decoded.unknown.join(' ').toStdString();
        EXPECT_EQ(decoded.dump.mid(0, 2), (QStringList{"ESC @", "FS &"}));
        EXPECT_EQ(decoded.initialisations, 1);
        EXPECT_EQ(decoded.chineseMode, 1);
        EXPECT_EQ(decoded.cuts, 1);
        EXPECT_EQ(decoded.dump.last(), "GS V 66 0");
        EXPECT_EQ(decoded.drawerKicks, 0);
        EXPECT_EQ(decoded.printWidth, 384);
    }
    // The price of the goods label sits 50 dots in; the 80 mm roll prints 72 mm.
    EXPECT_TRUE(decodeEscPos(encodeEscPos(goodsLabel).bytes).dump.contains("ESC $ 50"));
    EXPECT_EQ(decodeEscPos(encodeEscPos(printouts[0], kWideRoll).bytes).printWidth, 576);
    // The first text comes 100 dots from the top, in double size.
    const QStringList dump = decodeEscPos(encodeEscPos(printouts[0]).bytes).dump;
    EXPECT_EQ(dump.mid(3, 4), (QStringList{"GS W 384", "ESC J 100", "GS ! 0x11", "FS ! 0x0c"}));
    // A feed longer than one command takes is split.
    Printout far;
    far.steps << PrintStep::textAt(0, 600, QStringLiteral("远"));
    const DecodedEscPos decodedFar = decodeEscPos(encodeEscPos(far).bytes);
    EXPECT_EQ(decodedFar.dump.mid(4, 3), (QStringList{"ESC J 255", "ESC J 255", "ESC J 90"}));
    EXPECT_EQ(decodedFar.lines.value(0).y, 600);
}

TEST(EscPosEncoder, TextGbkCannotHoldIsAQuestionMarkAndNeverACommand) {
    TillSaleText sale = cardSale();
    // A rare character outside GBK, an emoji, and a name that tries to open the drawer.
    sale.memberName = QStringLiteral("李𠀀😀") + QChar(0x1B) + QStringLiteral("p") + QChar(0) +
                      QStringLiteral("瑛");
    sale.basket[0].name = QStringLiteral("€咖啡");
    const EscPosDocument document = encodeEscPos(cardSaleReceipt(sale, context()));
    EXPECT_EQ(document.unprintable, QStringLiteral("𠀀😀"));
    EXPECT_FALSE(document.bytes.contains("\xF0"));  // no UTF-8 lead byte
    const DecodedEscPos decoded = decodeEscPos(document.bytes);
    EXPECT_EQ(decoded.drawerKicks, 0);
    EXPECT_TRUE(decoded.unknown.isEmpty());
    QStringList texts;
    for (const EscPosLine& line : decoded.lines) {
        texts << line.text;
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("姓名:李???p?瑛"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("€咖啡     12.5     2     1")));
}

TEST(EscPosAddress, SettingsThatAreAndAreNotAddresses) {
    const struct {
        const char* setting;
        const char* host;
        int port;
        const char* device;
    } valid[] = {
        {"escpos://192.168.1.50", "192.168.1.50", 9100, ""},
        {" escpos://printer.lan:9101 ", "printer.lan", 9101, ""},
        {"ESCPOS://10.0.0.7:9100/", "10.0.0.7", 9100, ""},
        {"escpos://[::1]:9100", "::1", 9100, ""},
        {"escpos:///dev/usb/lp0", "", 0, "/dev/usb/lp0"},
        {"escpos:///dev/ttyUSB0", "", 0, "/dev/ttyUSB0"},
    };
    for (const auto& c : valid) {
        SCOPED_TRACE(c.setting);
        EXPECT_TRUE(isEscPosSetting(QString::fromUtf8(c.setting)));
        const std::optional<EscPosAddress> a = parseEscPosAddress(QString::fromUtf8(c.setting));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->host, QString::fromUtf8(c.host));
        EXPECT_EQ(a->port, c.port);
        EXPECT_EQ(a->device, QString::fromUtf8(c.device));
    }
    for (const char* setting :
         {"escpos://", "escpos://h:0", "escpos://h:70000", "escpos://h/lp0", "escpos://u@h:9100",
          "escpos://h:9100?x=1", "escpos:///etc/passwd", "escpos:///dev/../etc/passwd",
          "escpos:///dev/usb/./lp0", "escpos:///dev/", "escpos:lp0"}) {
        EXPECT_FALSE(parseEscPosAddress(QString::fromUtf8(setting))) << setting;
    }
    for (const char* setting : {"0", "-1", "", "socket://h:9100"}) {
        EXPECT_FALSE(isEscPosSetting(QString::fromUtf8(setting))) << setting;
    }
}

TEST(EscPosTransport, APrinterAnswersItsStateAndConfirmsWhatItTook) {
    FakeEscPosPrinter printer;
    const QByteArray document = encodeEscPos(cardSaleReceipt(cardSale(), context())).bytes;
    ASSERT_TRUE(send(printer.address(), document).ok());
    ASSERT_TRUE(printer.waitUntilIdle());
    ASSERT_EQ(printer.connections().size(), 1);
    // Asked for its state, given the printout, asked again.
    EXPECT_EQ(printer.received(), escPosStatusRequest(2) + escPosStatusRequest(4) + document +
                                      escPosStatusRequest(1));

    // By host name as well.
    ASSERT_TRUE(send(QStringLiteral("escpos://localhost:%1").arg(printer.port()), document).ok());
    ASSERT_TRUE(printer.waitUntilIdle());
    EXPECT_EQ(printer.connections().size(), 2);
}

TEST(EscPosTransport, FaultsOfAPrinterOnTheNetwork) {
    const QByteArray document = encodeEscPos(cardSaleReceipt(cardSale(), context())).bytes;
    const struct {
        FakeEscPosPrinter::Mode mode;
        EscPosFault fault;
        bool documentSent;
    } cases[] = {
        {FakeEscPosPrinter::Mode::Refuse, EscPosFault::Unreachable, false},
        {FakeEscPosPrinter::Mode::NeverAnswer, EscPosFault::NoAnswer, false},
        {FakeEscPosPrinter::Mode::CloseMidway, EscPosFault::ClosedMidway, false},
        {FakeEscPosPrinter::Mode::PaperOut, EscPosFault::PaperOut, false},
        {FakeEscPosPrinter::Mode::CoverOpen, EscPosFault::CoverOpen, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        FakeEscPosPrinter printer(c.mode);
        const EscPosResult result = send(printer.address(), document);
        ASSERT_TRUE(result.fault);
        EXPECT_EQ(*result.fault, c.fault);
        printer.waitUntilIdle();
        EXPECT_FALSE(printer.received().contains(document));
    }
    // Nothing listens at all on a port of a host that does not answer: a
    // connection that is never made is given up in time, too.
    const EscPosResult blackhole = send(QStringLiteral("escpos://192.0.2.1:9100"), document, 300);
    ASSERT_TRUE(blackhole.fault);
    EXPECT_TRUE(*blackhole.fault == EscPosFault::NoAnswer ||
                *blackhole.fault == EscPosFault::Unreachable);
    // A name that no name server knows (or none that answers in time).
    const EscPosResult unknown = send(QStringLiteral("escpos://velstra-no-such-printer.invalid"), document);
    ASSERT_TRUE(unknown.fault);
    EXPECT_TRUE(*unknown.fault == EscPosFault::NoAnswer ||
                *unknown.fault == EscPosFault::Unreachable);
}

// A pseudo-terminal is a character device under /dev, as a serial or USB
// printer is: the bytes arrive there unchanged, sent raw.
TEST(EscPosTransport, ADeviceUnderDevGetsTheBytesAndNothingElseIsOpened) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    const QByteArray document = encodeEscPos(cardSaleReceipt(cardSale(), context())).bytes;

    // It does not answer status requests: the printout is sent all the same.
    ASSERT_TRUE(send(QStringLiteral("escpos://") + QString::fromLocal8Bit(name), document).ok());
    QByteArray got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
        got.append(buffer, n);
    }
    ::close(master);
    EXPECT_EQ(got, escPosStatusRequest(2) + escPosStatusRequest(4) + document);

    // What is no character device under /dev is not written to.
    QTemporaryFile plain(QStringLiteral("/dev/shm/velstra-escpos-XXXXXX"));
    ASSERT_TRUE(plain.open());
    const QString link = plain.fileName() + QStringLiteral("-link");
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), link));
    const auto removeLink = qScopeGuard([&] { QFile::remove(link); });
    EXPECT_EQ(send(QStringLiteral("escpos://") + plain.fileName(), document).fault,
              EscPosFault::NotADevice);
    EXPECT_EQ(send(QStringLiteral("escpos://") + link, document).fault, EscPosFault::NotADevice);
    EXPECT_EQ(plain.size(), 0);
    EXPECT_EQ(send(QStringLiteral("escpos:///dev/velstra-no-such-printer"), document).fault,
              EscPosFault::Unreachable);
}
