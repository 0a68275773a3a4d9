#pragma once

#include <QtCharts/qchartglobal.h>

// Qt Charts by the same names in Qt 5 (in the namespace QtCharts, with its
// own namespace macros) and in Qt 6 (in Qt's namespace, without them).
#ifndef QT_CHARTS_BEGIN_NAMESPACE
#define QT_CHARTS_BEGIN_NAMESPACE QT_BEGIN_NAMESPACE
#define QT_CHARTS_END_NAMESPACE QT_END_NAMESPACE
#define QT_CHARTS_USE_NAMESPACE
#endif

QT_CHARTS_BEGIN_NAMESPACE
class QAbstractAxis;
class QAbstractSeries;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLegendMarker;
class QLineSeries;
class QValueAxis;
QT_CHARTS_END_NAMESPACE

QT_CHARTS_USE_NAMESPACE
