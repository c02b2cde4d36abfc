/*
 * Talks to the local CUPS server through libcups on its default connection. Each public call
 * builds an IPP request and sends it with cupsDoRequest, which frees the request, or with the job
 * streaming calls. It then turns the reply or cupsLastError into a plain result struct whose
 * defaults mean failure or unknown. Replies are held by Ipp, so they are deleted on every return
 * path. A name may carry an instance after "/", and calls that address a queue strip it with
 * queueOf.
 */
#include "devices/cups_client.h"

#include <cups/cups.h>

#include <memory>

namespace velstra {

namespace {

struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

QString lastError() { return QString::fromUtf8(cupsLastErrorString()); }

// Success statuses end at IPP_STATUS_OK_EVENTS_COMPLETE; anything above it, client or server error
// alike, counts as failed.
bool failed(ipp_status_t status) { return status > IPP_STATUS_OK_EVENTS_COMPLETE; }

QByteArray printerUri(const QString& queue) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.toUtf8().constData());
    return uri;
}

// "lp/draft" gives "lp"; a name without "/" is returned whole.
QString queueOf(const QString& name) { return name.section(QLatin1Char('/'), 0, 0); }

// Hundredths of a millimetre, as IPP counts paper.
double mm(int hundredths) { return hundredths / 100.0; }

// Fills media from a Get-Printer-Attributes reply: the fixed sizes that some PWG keyword matches,
// the custom size range, and the smallest margin on each side.
void readMedia(ipp_t* response, PrinterMedia& media) {
    QStringList keywords;
    if (ipp_attribute_t* a = ippFindAttribute(response, "media-supported", IPP_TAG_ZERO)) {
        for (int i = 0; i < ippGetCount(a); ++i) {
            keywords << QString::fromUtf8(ippGetString(a, i, nullptr));
        }
    }
    ipp_attribute_t* sizes = ippFindAttribute(response, "media-size-supported", IPP_TAG_BEGIN_COLLECTION);
    for (int i = 0; sizes && i < ippGetCount(sizes); ++i) {
        ipp_t* size = ippGetCollection(sizes, i);
        ipp_attribute_t* x = ippFindAttribute(size, "x-dimension", IPP_TAG_ZERO);
        ipp_attribute_t* y = ippFindAttribute(size, "y-dimension", IPP_TAG_ZERO);
        if (!x || !y) {
            continue;
        }
        // A dimension given as a range marks the custom size; a fixed dimension beside it serves
        // as both its minimum and maximum, and a later range entry replaces an earlier one.
        if (ippGetValueTag(x) == IPP_TAG_RANGE || ippGetValueTag(y) == IPP_TAG_RANGE) {
            int xMax = 0, yMax = 0;
            const int xMin = ippGetValueTag(x) == IPP_TAG_RANGE ? ippGetRange(x, 0, &xMax)
                                                                : (xMax = ippGetInteger(x, 0));
            const int yMin = ippGetValueTag(y) == IPP_TAG_RANGE ? ippGetRange(y, 0, &yMax)
                                                                : (yMax = ippGetInteger(y, 0));
            media.custom = MediaRange{QSizeF(mm(xMin), mm(yMin)), QSizeF(mm(xMax), mm(yMax))};
            continue;
        }
        const QSizeF paper(mm(ippGetInteger(x, 0)), mm(ippGetInteger(y, 0)));
        // The keyword that names this size: media-supported lists the fixed
        // sizes in the same order as media-size-supported.
        QString keyword;
        for (const QString& k : keywords) {
            pwg_media_t* pwg = pwgMediaForPWG(k.toUtf8().constData());
            // The keyword's PWG size must lie within 10 hundredths (0.1 mm) of both dimensions;
            // custom_min_ and custom_max_ keywords are skipped, and the first match wins. Example:
            // a reported 21000 x 29700 matches a keyword whose PWG size is 210 x 297 mm.
            if (pwg && !k.startsWith(QLatin1String("custom_min_")) &&
                !k.startsWith(QLatin1String("custom_max_")) &&
                std::abs(pwg->width - ippGetInteger(x, 0)) <= 10 &&
                std::abs(pwg->length - ippGetInteger(y, 0)) <= 10) {
                keyword = k;
                break;
            }
        }
        // A size that no keyword matches is left out of media.sizes.
        if (!keyword.isEmpty()) {
            media.sizes << MediaSize{keyword, paper};
        }
    }
    // Each side's margin is the least of its listed values; an absent attribute gives 0 mm.
    const auto smallestMargin = [&](const char* name) {
        ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_INTEGER);
        int least = 0;
        for (int i = 0; a && i < ippGetCount(a); ++i) {
            least = i == 0 ? ippGetInteger(a, i) : std::min(least, ippGetInteger(a, i));
        }
        return mm(least);
    };
    media.margins = QMarginsF(smallestMargin("media-left-margin-supported"),
                              smallestMargin("media-top-margin-supported"),
                              smallestMargin("media-right-margin-supported"),
                              smallestMargin("media-bottom-margin-supported"));
}

}  // namespace

CupsPrinterList cupsPrinterList() {
    CupsPrinterList list;
    // Asked first on its own: cupsGetDests2 answers a server that is down with
    // an empty list, as it answers a server without printers.
    Ipp request(ippNewRequest(IPP_OP_CUPS_GET_DEFAULT));
    // request.release() hands the request to cupsDoRequest, which frees it.
    Ipp response(cupsDoRequest(CUPS_HTTP_DEFAULT, request.release(), "/"));
    // Not found is the answer when no default printer is set, so it is no failure; any other
    // missing reply means the server could not be asked.
    if (!response && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        list.read = false;
        list.error = lastError();
        return list;
    }
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        QString name = QString::fromUtf8(dests[i].name);
        // An instance is shown as queue/instance, the form that queueOf later splits.
        if (dests[i].instance) {
            name += QLatin1Char('/') + QString::fromUtf8(dests[i].instance);
        }
        list.names << name;
        // Should several entries be marked default, the last one met wins.
        if (dests[i].is_default) {
            list.defaultName = name;
        }
    }
    // The names were copied into QStrings, so the destinations can be freed here.
    cupsFreeDests(count, dests);
    return list;
}

CupsQueueState cupsQueueState(const QString& name) {
    CupsQueueState state;
    const QByteArray uri = printerUri(queueOf(name));
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    static const char* const wanted[] = {
        "printer-is-accepting-jobs",   "printer-state",
        "printer-state-message",       "media-supported",
        "media-size-supported",        "media-left-margin-supported",
        "media-top-margin-supported",  "media-right-margin-supported",
        "media-bottom-margin-supported"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(wanted)), nullptr, wanted);
    Ipp response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    // A reply that comes back with an error status is treated like no reply: found stays false and
    // message holds the error text.
    if (!response || failed(cupsLastError())) {
        state.message = lastError();
        return state;
    }
    state.found = true;
    ipp_attribute_t* accepting =
        ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    // A missing attribute leaves accepting, and likewise stopped, false.
    state.accepting = accepting && ippGetBoolean(accepting, 0);
    ipp_attribute_t* printerState = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
    state.stopped = printerState && ippGetInteger(printerState, 0) == IPP_PSTATE_STOPPED;
    if (ipp_attribute_t* m = ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT)) {
        state.message = QString::fromUtf8(ippGetString(m, 0, nullptr));
    }
    readMedia(response.get(), state.media);
    return state;
}

CupsSubmission cupsSubmitPdf(const QString& name, const QString& title, const QByteArray& pdf,
                             const CupsOptions& options) {
    CupsSubmission submission;
    const QByteArray queue = queueOf(name).toUtf8();
    const QByteArray docName = title.toUtf8();
    cups_option_t* cupsOptions = nullptr;
    int count = 0;
    for (const auto& [key, value] : options) {
        count = cupsAddOption(key.toUtf8().constData(), value.toUtf8().constData(), count,
                              &cupsOptions);
    }
    const int job =
        cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), docName.constData(), count, cupsOptions);
    cupsFreeOptions(count, cupsOptions);
    // cupsCreateJob gives 0 on error; jobId then stays 0.
    if (job <= 0) {
        submission.error = lastError();
        return submission;
    }
    // One document, marked as the last (1) and sent in one write; each step must be answered
    // HTTP_STATUS_CONTINUE for the next to run.
    bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), job, docName.constData(),
                                  CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
    sent = sent && cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) ==
                       HTTP_STATUS_CONTINUE;
    // The document is finished in every case: the request must be closed.
    const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData());
    if (!sent || failed(finished)) {
        submission.error = lastError();
        // The job already exists on the server, so it is cancelled rather than left without its
        // document.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 0);
        return submission;
    }
    submission.jobId = job;
    return submission;
}

CupsJobStatus cupsJobStatus(int jobId) {
    CupsJobStatus status;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/jobs/%d", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    static const char* const wanted[] = {"job-state", "job-state-reasons",
                                         "job-printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(wanted)), nullptr, wanted);
    Ipp response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!response || failed(cupsLastError())) {
        status.reason = lastError();
        // The server cannot be asked: the job may still come out; keep waiting
        // until the time is up, then cancelling it is tried.
        return status;
    }
    // A reply without job-state is read as aborted, so the caller sees the job as ended.
    ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    const int value = state ? ippGetInteger(state, 0) : IPP_JSTATE_ABORTED;
    if (ipp_attribute_t* m =
            ippFindAttribute(response.get(), "job-printer-state-message", IPP_TAG_TEXT)) {
        status.reason = QString::fromUtf8(ippGetString(m, 0, nullptr));
    }
    // A job that ended says why in a keyword when the printer said nothing; a
    // waiting job's keyword ("job-printing") tells the operator nothing.
    const bool ended = value == IPP_JSTATE_CANCELED || value == IPP_JSTATE_ABORTED;
    if (status.reason.isEmpty() && ended) {
        if (ipp_attribute_t* r = ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD)) {
            // Only the first keyword of job-state-reasons is taken.
            status.reason = QString::fromUtf8(ippGetString(r, 0, nullptr));
        }
    }
    // Pending, held, processing and stopped jobs keep the default Waiting.
    if (value == IPP_JSTATE_COMPLETED) {
        status.state = CupsJobState::Completed;
    } else if (value == IPP_JSTATE_CANCELED || value == IPP_JSTATE_ABORTED) {
        status.state = CupsJobState::Ended;
    }
    return status;
}

bool cupsCancel(const QString& name, int jobId, QString* error) {
    // The job is addressed by queue and id; the instance part of name plays no role.
    if (failed(cupsCancelJob2(CUPS_HTTP_DEFAULT, queueOf(name).toUtf8().constData(), jobId, 0))) {
        if (error) {
            *error = lastError();
        }
        return false;
    }
    return true;
}

}  // namespace velstra
