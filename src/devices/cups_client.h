#pragma once
// The workstation's print server (CUPS): its list of printers, the state and
// paper of one queue, and print jobs submitted, followed and cancelled by their
// job id. Every call goes to the server the system's CUPS settings name and
// returns at once or with the server's error; none throws.

#include "devices/print_media.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace velstra {

struct CupsPrinterList {
    QStringList names;  // in the server's order; "queue/instance" for an instance
    QString defaultName;
    bool read = true;  // false when the server could not be asked
    QString error;
};

CupsPrinterList cupsPrinterList();

struct CupsQueueState {
    bool found = false;
    bool accepting = false;  // takes new jobs (cupsaccept / cupsreject)
    bool stopped = false;    // holds its jobs (cupsenable / cupsdisable)
    QString message;         // the server's note on the queue, or its error
    PrinterMedia media;
};

// name may carry an instance ("queue/instance"); the queue's state is read.
CupsQueueState cupsQueueState(const QString& name);

using CupsOptions = QList<QPair<QString, QString>>;

struct CupsSubmission {
    int jobId = 0;  // 0 when no job was made, or the document was refused
    QString error;
};

// One job of one PDF document. A job the server refused part-way is cancelled.
CupsSubmission cupsSubmitPdf(const QString& name, const QString& title, const QByteArray& pdf,
                             const CupsOptions& options);

enum class CupsJobState { Waiting, Completed, Ended };  // Ended: cancelled, aborted or gone

struct CupsJobStatus {
    CupsJobState state = CupsJobState::Waiting;
    QString reason;
};

CupsJobStatus cupsJobStatus(int jobId);
// Cancels a job that has not completed; true when the server took the request.
bool cupsCancel(const QString& name, int jobId, QString* error = nullptr);

}  // namespace velstra
