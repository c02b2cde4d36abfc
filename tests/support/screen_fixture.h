#pragma once
// A database test around one screen: the rows it needs are written, then the
// screen is created and opened (shown, its on-show reset done).

#include "core/serial_worker.h"
#include "support/db_fixture.h"
#include "support/widget_driver.h"

#include <QTableWidget>
#include <memory>

namespace velstra::test {

template <typename Screen>
class ScreenTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        beforeOpen();
        screen = std::make_unique<Screen>(ctx());
        screen->open();
    }
    void TearDown() override {
        screen.reset();
        DbTest::TearDown();
    }
    // Rows and session values the screen is to find when it opens.
    virtual void beforeOpen() {}

    template <typename T>
    T* find(const QString& name) {
        return control<T>(screen.get(), name);
    }

    std::unique_ptr<Screen> screen;
};

// Lets the lists read in the background (and any other background work) end,
// their ends shown on the screen.
inline void waitForReads() { ASSERT_TRUE(SerialWorker::waitAllIdle(60000)) << "a read did not end within a minute"; }

// The texts of one list row, first column included.
inline QStringList rowTexts(const QTableWidget* list, int row) {
    QStringList cells;
    for (int c = 0; c < list->columnCount(); ++c) {
        const QTableWidgetItem* item = list->item(row, c);
        cells << (item ? item->text() : QString());
    }
    return cells;
}

}  // namespace velstra::test
