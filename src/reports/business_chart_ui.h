#pragma once

#include "reports/business_summary.h"

#include <QWidget>

class QChart;
class QChartView;

namespace velstra {

// Chart of the business summary: the takings of each day of the range, stacked by
// kind (card sales, cash sales, deposits).
class TakingsChart : public QWidget {
    Q_OBJECT
public:
    explicit TakingsChart(QWidget* parent = nullptr);

    void setTakings(const QList<DailyTakings>& days);
    void clear();

    // What the chart shows: one list per kind, one value per day (tests).
    QStringList kinds() const;
    QList<double> values(const QString& kind) const;
    QStringList days() const;

private:
    QChart* chart() const;

    QChartView* m_view;
};

}  // namespace velstra
