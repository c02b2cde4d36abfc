#pragma once
// A list filled by a background read (background_read.h): 查询 empties the
// list, each block of rows goes under those shown as it comes, and at the end
// the screen's finish step shows the totals, or the database's error is shown
// the way every action shows it (the rows read before it stay). Pressing 查询
// again stops the read under way; closing the screen stops it and closes its
// connections.

#include "lists/background_read.h"
#include "lists/report_view_ui.h"
#include "ui/screen_context_ui.h"

#include <QObject>

namespace velstra {

class ListFill : public QObject {
    Q_OBJECT
public:
    ListFill(ScreenContext& ctx, QWidget* screen, ReportView* list);

    // Empties the list and starts job on connections like those of like.
    void start(DbSession& like, BackgroundRead::Job job);
    // Stops the read under way, if any; the rows shown stay.
    void stop();
    // Stops it and closes the read's connections (the screen closes).
    void stopAndClose();
    bool reading() const { return m_read.reading(); }
    // Runs events until the read has ended and its thread is free; false when
    // timeoutMs passed first.
    bool waitUntilDone(int timeoutMs);

signals:
    // A read started (true), or ended or stopped (false).
    void readingChanged(bool reading);
    // Rows shown so far in the list, after each block.
    void rowsShown(qint64 rows);

private:
    ScreenContext& m_ctx;
    QWidget* m_screen;
    ReportView* m_list;
    BackgroundRead m_read{this};
};

}  // namespace velstra
