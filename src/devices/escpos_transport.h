#pragma once
// Sends ESC/POS bytes to a receipt printer on the network (a raw TCP port,
// 9100 as a rule) or attached as a device under /dev (USB: /dev/usb/lp0,
// serial: /dev/ttyS0). Every wait is bounded: connecting, the printer's
// answer to a status request, taking the bytes. Before a printout the printer
// is asked for its state (DLE EOT 2 and 4): with the cover open or the paper
// out nothing is sent. Afterwards it is asked once more (DLE EOT 1): its
// answer is what tells that it took every byte before it. A printer that is
// offline does not carry out what it is sent until it is back, so a drawer
// kick is not sent either: the drawer would spring open when paper is loaded.
//
// A network printer must answer status requests: one that does not answer is
// not printing. A device that does not answer is sent to all the same (some
// USB printers give no answers back), and is then not asked afterwards.

#include "devices/escpos.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace velstra {

enum class EscPosFault {
    NotADevice,    // the path names no character device under /dev
    Unreachable,   // connection refused, no route, no such device
    NoAnswer,      // nothing within the time-out
    ClosedMidway,  // the printer closed the connection before all was taken
    CoverOpen,
    PaperOut,
    PrinterError,  // offline for another reason
};

struct EscPosResult {
    std::optional<EscPosFault> fault;
    QString detail;  // the system's own words, where it gave any
    bool ok() const { return !fault; }
};

struct EscPosTransportOptions {
    // Each wait: connecting, an answer, the printer taking the bytes.
    int timeoutMs = 3000;
    // Called about every 50 ms while waiting, so that a screen can repaint.
    std::function<void()> whileWaiting;
};

inline constexpr int kEscPosDefaultTimeoutMs = 3000;

// Sends the bytes as one piece: opens the connection, asks the state, sends,
// confirms, closes. Never throws.
EscPosResult sendToEscPosPrinter(const EscPosAddress& address, const QByteArray& bytes,
                                 const EscPosTransportOptions& options);

}  // namespace velstra
