#pragma once

#include "core/progress.h"

#include <QProgressDialog>

namespace velstra {

// A progress window for long work: shown after half a second, "取消" ends the work.
// It holds the whole application while it is up: the work runs on the session's
// one database connection and processes events between steps, so no other open
// screen may start a statement meanwhile.
class WorkProgress {
public:
    // total 0: the amount is unknown, the bar only shows that work goes on.
    WorkProgress(QWidget* parent, const QString& text, qint64 total);
    ~WorkProgress();
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // True while some long work runs: what arrives from outside meanwhile (a
    // network answer) waits before it uses the database connection.
    static bool anyRunning() { return s_running > 0; }

    // Updates the window, lets it take a click; false once "取消" was pressed.
    Progress callback();
    bool wasCanceled() const { return m_dialog.wasCanceled(); }

private:
    static inline int s_running = 0;
    QProgressDialog m_dialog;
};

}  // namespace velstra
