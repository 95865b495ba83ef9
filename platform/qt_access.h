#pragma once
// Access to the Qt widgets behind panel and control handles, for tests and tools that
// drive the real widgets (never used by the system's own code).
class QWidget;
QWidget* PanelWidget(int panel);
QWidget* CtrlWidget(int panel, int control);
// Raises a tick of a timer control at once, as if its interval had elapsed: 1 when its
// callback ran, 0 when the tick was dropped (timer disabled, timer callbacks suspended,
// or its callback still running), or a negative UIE_* code.
int FireTimerTick(int panel, int control);

#include <QList>
#include <QPointF>
#include <QStringList>

#include <vector>

// What a strip chart drew at its last paint, in the points' own coordinates (x: the place on
// the screen, or on a time chart the time in ms since 1970): per trace its runs of joined
// points and its points alone, as thinned for the screen; the axes' ranges, the number of
// value ticks and the time labels.
struct StripChartDrawing {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int yTicks = 0;
    long paints = 0;
    std::vector<std::vector<QList<QPointF>>> lines;
    std::vector<QList<QPointF>> dots;
    QStringList xLabels;
};
int GetStripChartDrawing(int panel, int control, StripChartDrawing* out);
