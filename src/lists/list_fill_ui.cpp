/*
 * Drives one list from a BackgroundRead. start() stops the old read, empties the list and wires
 * handlers that append each block, report the error and signal the end. stop() and stopAndClose()
 * emit readingChanged(false) themselves, because a stopped read never calls ended.
 */
#include "lists/list_fill_ui.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace velstra {

ListFill::ListFill(ScreenContext& ctx, QWidget* screen, ReportView* list)
    : QObject(screen), m_ctx(ctx), m_screen(screen), m_list(list) {}

void ListFill::start(DbSession& like, BackgroundRead::Job job) {
    // Stopped before the list is emptied, so no block of the old read lands in the new list.
    m_read.stop();
    m_list->clearRows();
    BackgroundRead::Handlers handlers;
    handlers.rows = [this](ReportRows&& block) {
        m_list->table()->appendRows(std::move(block));
        emit rowsShown(m_list->rowCount());
    };
    handlers.failed = [this](const QString& error) {
        // Rethrown inside runAction so the error is shown the way any action's failure is.
        m_ctx.runAction(m_screen, [&] { throw DbError(error); });
    };
    handlers.ended = [this] { emit readingChanged(false); };
    m_read.start(like.settings(), m_list->table()->columnCount(), std::move(job), std::move(handlers));
    emit readingChanged(true);
}

void ListFill::stop() {
    if (m_read.reading()) {
        m_read.stop();
        emit readingChanged(false);
    }
}

void ListFill::stopAndClose() {
    // Taken first: once stopAndClose has run, reading() is false.
    const bool was = m_read.reading();
    m_read.stopAndClose();
    if (was) {
        emit readingChanged(false);
    }
}

bool ListFill::waitUntilDone(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (m_read.reading()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return m_read.waitUntilIdle(static_cast<int>(qMax<qint64>(0, deadline.remainingTime())));
}

}  // namespace velstra
