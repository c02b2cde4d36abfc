#pragma once
// Printouts as ESC/POS bytes for a thermal receipt printer that holds a Chinese
// (GB18030) font: Chinese character mode, texts in GBK, the layout's y
// positions as paper feed, font sizes as character sizes, a partial cut at the
// end. Also the printer addresses that confg.ini can hold instead of a
// position, and the printer's answers to a status request (DLE EOT).
//
// Layout units are dots of a 203 dpi head (receipt_paper.h), which is the
// vertical motion unit of these printers, so a step's y is fed as that many
// dots. A text is printed and the paper then fed to the next text's y; a feed
// never goes back, so texts at the same y follow one another.

#include "core/config_file.h"
#include "devices/printouts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace velstra {

// Roll widths a receipt printer takes, in millimetres, and their printable
// widths in dots.
inline constexpr int kNarrowRoll = 58;
inline constexpr int kWideRoll = 80;
int printableDots(int rollMillimetres);

struct EscPosDocument {
    QByteArray bytes;
    // Characters that GBK cannot hold, each once, in the order met; they were
    // printed as "?". Control characters in a text are printed as "?" too,
    // so that no text can become a printer command.
    QString unprintable;
};

// The printout's text and font steps as one ESC/POS document: initialise,
// Chinese mode, print area of the roll, texts and feeds, then a partial cut.
// Paper and printer steps are not part of it.
EscPosDocument encodeEscPos(const Printout& printout, int rollMillimetres = kNarrowRoll);

// Text as GBK bytes with every character GBK cannot hold, and every control
// character, replaced by "?"; the characters GBK cannot hold are added to
// unprintable.
QByteArray encodeGbkForPrinter(const QString& text, QString* unprintable);

// The drawer-kick pulse on pin 2: 50 ms on, 500 ms off.
QByteArray escPosDrawerKick();

// Status requests (DLE EOT n) and what the answers mean.
QByteArray escPosStatusRequest(int n);
// An answer byte has bits 1 and 4 set and bits 0 and 7 clear.
bool isEscPosStatusByte(char byte);

enum class EscPosCondition {
    Ready,
    CoverOpen,
    PaperOut,
    Error,  // offline for another reason: a cutter jam, an overheated head
};
// From the answers to DLE EOT 2 (offline cause) and DLE EOT 4 (paper sensor).
EscPosCondition escPosCondition(char offlineCause, char paperSensor);

// Where a printer setting points when it holds an ESC/POS address:
// escpos://HOST[:PORT] (port 9100 when left out) or escpos:///dev/PATH.
struct EscPosAddress {
    QString host;  // empty for a device
    quint16 port = 0;
    QString device;  // an absolute path under /dev, without "." or ".." parts

    bool isDevice() const { return !device.isEmpty(); }
};

inline constexpr quint16 kEscPosDefaultPort = 9100;

// True when the setting is meant as an ESC/POS address (it begins with
// "escpos:"), whether or not the rest is valid.
bool isEscPosSetting(const QString& setting);
// The address, or nothing when the setting is no valid ESC/POS address.
std::optional<EscPosAddress> parseEscPosAddress(const QString& setting);

// This workstation's ESC/POS settings, confg.ini section sys: RollWidth (58
// or 80; anything else is 58) and CashDrawer ("1": a cash drawer hangs on the
// receipt printer).
struct EscPosSettings {
    int rollMillimetres = kNarrowRoll;
    bool cashDrawer = false;
};
EscPosSettings escPosSettings(const IniFile& config);

// The ESC/POS printers confg.ini names: those of [sys] EscPosPrinters
// (separated by ";"), then each of the given settings (dyj, bqdyj) that holds
// an ESC/POS address, each once, in that order.
QStringList escPosPrinterAddresses(const IniFile& config, const QStringList& settings);

}  // namespace velstra
