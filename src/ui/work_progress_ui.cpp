/*
 * Wraps a QProgressDialog for long work and counts live instances in s_running, which is what
 * anyRunning reports. The callback moves the bar and pumps events between steps of the work.
 */
#include "ui/work_progress_ui.h"

#include "core/app_context.h"

#include <QCoreApplication>
#include <algorithm>
#include <climits>

namespace velstra {

WorkProgress::WorkProgress(QWidget* parent, const QString& text, qint64 total)
    : m_dialog(text, QStringLiteral("取消"), 0, static_cast<int>(std::min<qint64>(total, INT_MAX)),
               parent) {
    m_dialog.setWindowTitle(kApplicationTitle);
    m_dialog.setWindowModality(Qt::ApplicationModal);
    m_dialog.setMinimumDuration(500);
    m_dialog.setAutoReset(false);
    m_dialog.setValue(0);
    ++s_running;
}

WorkProgress::~WorkProgress() { --s_running; }

Progress WorkProgress::callback() {
    return [this](qint64 done) {
        // With a zero maximum the value cycles from 0 to 99, one step per kProgressEvery done.
        // Otherwise done is capped at the maximum.
        m_dialog.setValue(m_dialog.maximum() == 0
                              ? static_cast<int>(done / kProgressEvery % 100)
                              : static_cast<int>(std::min<qint64>(done, m_dialog.maximum())));
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    };
}

}  // namespace velstra
