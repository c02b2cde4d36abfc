#include "devices/escpos.h"

#include "devices/receipt_paper.h"

#include <QDir>
#include <QStringConverter>
#include <QUrl>
#include <algorithm>

namespace velstra {

namespace {

constexpr char ESC = 0x1B;
constexpr char FS = 0x1C;
constexpr char GS = 0x1D;
constexpr char DLE = 0x10;
constexpr char EOT = 0x04;
// ESC J feeds at most this many dots at a time.
constexpr int kLongestFeed = 255;
// From 14 points up a text is printed at double width and height.
constexpr int kDoubleSizeFrom = 14;

QByteArray twoBytes(int value) {
    QByteArray bytes;
    bytes.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
    return bytes;
}

// ESC J: prints what the buffer holds and feeds that many dots; with an empty
// buffer it only feeds.
void appendFeed(QByteArray& out, int dots) {
    do {
        const int step = std::min(dots, kLongestFeed);
        out.append(ESC).append('J').append(char(step));
        dots -= step;
    } while (dots > 0);
}

void appendSize(QByteArray& out, bool doubled) {
    // GS ! for the single-byte characters, FS ! for the Chinese ones.
    out.append(GS).append('!').append(doubled ? char(0x11) : char(0x00));
    out.append(FS).append('!').append(doubled ? char(0x0C) : char(0x00));
}

}  // namespace

int printableDots(int rollMillimetres) {
    return rollMillimetres == kWideRoll ? 576 : 384;
}

QByteArray encodeGbkForPrinter(const QString& text, QString* unprintable) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView character = QStringView(text).mid(i, length);
        i += length;
        const char16_t first = character.at(0).unicode();
        // Control characters would be taken as commands by the printer.
        if (first < 0x20 || first == 0x7F) {
            out.append('?');
            continue;
        }
        if (first < 0x80) {
            out.append(char(first));
            continue;
        }
        // What the encoder cannot map it replaces with a stand-in of its own;
        // only a character that comes back unchanged is one GBK holds.
        QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
        QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder.encode(character);
        const QString back = decoder.decode(bytes);
        if (!encoder.hasError() && !bytes.isEmpty() && back == character && !decoder.hasError()) {
            out.append(bytes);
            continue;
        }
        out.append('?');
        if (unprintable && !unprintable->contains(character)) {
            unprintable->append(character);
        }
    }
    return out;
}

EscPosDocument encodeEscPos(const Printout& printout, int rollMillimetres) {
    EscPosDocument document;
    QByteArray& out = document.bytes;
    // Initialise, Chinese character mode, left margin 0, the roll's print width.
    out.append(ESC).append('@');
    out.append(FS).append('&');
    out.append(GS).append('L').append(twoBytes(0));
    out.append(GS).append('W').append(twoBytes(printableDots(rollMillimetres)));

    QList<const PrintStep*> texts;
    for (const PrintStep& step : printout.steps) {
        if (step.kind == PrintStep::Kind::Text) {
            texts << &step;
        }
    }
    if (!texts.isEmpty()) {
        appendFeed(out, std::max(0, texts.first()->y));
    }
    bool doubled = false;
    qsizetype next = 0;  // the next text step
    for (const PrintStep& step : printout.steps) {
        if (step.kind == PrintStep::Kind::FontSize) {
            const bool wanted = step.pointSize >= kDoubleSizeFrom;
            if (wanted != doubled) {
                appendSize(out, wanted);
                doubled = wanted;
            }
            continue;
        }
        if (step.kind != PrintStep::Kind::Text) {
            continue;
        }
        if (step.x > 0) {
            // ESC $: absolute position from the left margin, in dots.
            out.append(ESC).append('$').append(twoBytes(step.x));
        }
        out.append(encodeGbkForPrinter(step.text, &document.unprintable));
        ++next;
        // Printed, and fed to the next text's y; after the last, by its room.
        const int feed =
            next < texts.size() ? std::max(0, texts[next]->y - step.y) : kLastLineRoom;
        appendFeed(out, feed);
    }
    // GS V 66 0: feed to the cutter and cut, leaving a tab.
    out.append(GS).append('V').append(char(66)).append(char(0));
    return document;
}

QByteArray escPosDrawerKick() {
    return QByteArray().append(ESC).append('p').append(char(0)).append(char(25)).append(
        char(250));
}

QByteArray escPosStatusRequest(int n) {
    return QByteArray().append(DLE).append(EOT).append(char(n));
}

bool isEscPosStatusByte(char byte) {
    return (quint8(byte) & 0x93) == 0x12;
}

EscPosCondition escPosCondition(char offlineCause, char paperSensor) {
    const quint8 cause = quint8(offlineCause);
    const quint8 paper = quint8(paperSensor);
    if (cause & 0x04) {
        return EscPosCondition::CoverOpen;
    }
    if ((paper & 0x60) || (cause & 0x20)) {
        return EscPosCondition::PaperOut;
    }
    if (cause & 0x40) {
        return EscPosCondition::Error;
    }
    return EscPosCondition::Ready;
}

bool isEscPosSetting(const QString& setting) {
    return setting.trimmed().startsWith(QLatin1String("escpos:"), Qt::CaseInsensitive);
}

std::optional<EscPosAddress> parseEscPosAddress(const QString& setting) {
    if (!isEscPosSetting(setting)) {
        return std::nullopt;
    }
    const QString text = setting.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("escpos"), Qt::CaseInsensitive) ||
        url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    EscPosAddress address;
    if (url.host().isEmpty()) {
        // escpos:///dev/usb/lp0: a device, only ever one under /dev, named
        // without "." or ".." so that it cannot lead out of it.
        const QString path = url.path();
        if (url.port() != -1 || !path.startsWith(QLatin1String("/dev/")) ||
            QDir::cleanPath(path) != path || path.split(QLatin1Char('/')).contains(QLatin1String(".."))) {
            return std::nullopt;
        }
        address.device = path;
        return address;
    }
    if (!url.path().isEmpty() && url.path() != QLatin1String("/")) {
        return std::nullopt;
    }
    const int port = url.port(kEscPosDefaultPort);
    if (port <= 0 || port > 65535) {
        return std::nullopt;
    }
    address.host = url.host();
    address.port = quint16(port);
    return address;
}

EscPosSettings escPosSettings(const IniFile& config) {
    EscPosSettings settings;
    const QString roll = config.read(QStringLiteral("sys"), QStringLiteral("RollWidth"));
    settings.rollMillimetres = roll.toInt() == kWideRoll ? kWideRoll : kNarrowRoll;
    settings.cashDrawer =
        config.read(QStringLiteral("sys"), QStringLiteral("CashDrawer")) == QLatin1String("1");
    return settings;
}

QStringList escPosPrinterAddresses(const IniFile& config, const QStringList& settings) {
    QStringList addresses;
    const QString listed = config.read(QStringLiteral("sys"), QStringLiteral("EscPosPrinters"));
    for (const QString& entry : listed.split(QLatin1Char(';')) + settings) {
        const QString address = entry.trimmed();
        if (isEscPosSetting(address) && !addresses.contains(address)) {
            addresses << address;
        }
    }
    return addresses;
}

}  // namespace velstra
