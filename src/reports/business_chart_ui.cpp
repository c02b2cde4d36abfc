/*
 * Draws the takings of each day as a stacked bar chart of three sets: card sales, cash sales and
 * deposits. setTakings first calls clear(), then rebuilds one series and its two axes. kinds,
 * values and days read back what the chart holds, through its first series and its first
 * horizontal category axis.
 */
#include "reports/business_chart_ui.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QVBoxLayout>
#include <QStackedBarSeries>
#include <QValueAxis>

namespace velstra {

namespace {

// Null when the chart has no series or its first one is not a stacked bar series; kinds() and
// values() then return empty lists.
QStackedBarSeries* seriesOf(const QChart* chart) {
    const auto series = chart->series();
    return series.isEmpty() ? nullptr : qobject_cast<QStackedBarSeries*>(series.first());
}

}  // namespace

TakingsChart::TakingsChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chart"));
    m_view = new QChartView(this);
    m_view->setAccessibleName(QStringLiteral("每日营业额"));
    m_view->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setMinimumHeight(240);
    chart()->setTitle(QStringLiteral("每日营业额（元）"));
    chart()->legend()->setAlignment(Qt::AlignBottom);
}

QChart* TakingsChart::chart() const { return m_view->chart(); }

void TakingsChart::clear() {
    chart()->removeAllSeries();
    // removeAllSeries deletes the series and their bar sets, but removeAxis only detaches an axis,
    // so each axis is deleted here; otherwise every setTakings would leave two axes behind.
    for (QAbstractAxis* axis : chart()->axes()) {
        chart()->removeAxis(axis);
        delete axis;
    }
}

void TakingsChart::setTakings(const QList<DailyTakings>& days) {
    clear();
    auto* card = new QBarSet(QStringLiteral("储值卡消费"));
    auto* cash = new QBarSet(QStringLiteral("现金消费"));
    auto* deposits = new QBarSet(QStringLiteral("存款（发卡、充值）"));
    card->setColor(QColor(0x2f, 0x6f, 0xc0));
    cash->setColor(QColor(0xe0, 0x9a, 0x12));
    deposits->setColor(QColor(0x4c, 0xa5, 0x6a));
    QStringList categories;
    // Long ranges name every day by month and day; a year's days still fit as thin bars.
    for (const DailyTakings& d : days) {
        // One category and one value per set for each day, in the list's order, so bar i of every
        // set stands over day i.
        categories << d.day.toString(QStringLiteral("MM-dd"));
        *card << d.cardSales.toStored();
        *cash << d.cashSales.toStored();
        *deposits << d.deposits.toStored();
    }
    auto* series = new QStackedBarSeries;
    series->append(card);
    series->append(cash);
    series->append(deposits);
    chart()->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    // Above 31 days the date labels are hidden: a 90-day range keeps its 90 bars and its
    // categories, but shows no dates under them.
    if (categories.size() > 31) {
        x->setLabelsVisible(false);
    }
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart()->addAxis(x, Qt::AlignBottom);
    chart()->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    // applyNiceNumbers comes last, once the value axis has taken its range from the attached
    // series.
    y->applyNiceNumbers();
}

// The bar sets' labels, in the order setTakings appended them: card, cash, deposits.
QStringList TakingsChart::kinds() const {
    QStringList names;
    if (QStackedBarSeries* s = seriesOf(chart())) {
        for (QBarSet* set : s->barSets()) {
            names << set->label();
        }
    }
    return names;
}

QList<double> TakingsChart::values(const QString& kind) const {
    QList<double> out;
    if (QStackedBarSeries* s = seriesOf(chart())) {
        for (QBarSet* set : s->barSets()) {
            // Every set with that label is read; with the three distinct labels of setTakings,
            // that is one set and one value per day.
            if (set->label() == kind) {
                for (int i = 0; i < set->count(); ++i) {
                    out << set->at(i);
                }
            }
        }
    }
    return out;
}

QStringList TakingsChart::days() const {
    // The day labels come from the first horizontal category axis; after clear(), or before any
    // setTakings, there is none and the list is empty.
    for (QAbstractAxis* axis : chart()->axes(Qt::Horizontal)) {
        if (auto* x = qobject_cast<QBarCategoryAxis*>(axis)) {
            return x->categories();
        }
    }
    return {};
}

}  // namespace velstra
