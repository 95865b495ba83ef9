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
