#pragma once
// Access to the Qt widgets behind panel and control handles, for tests and tools that
// drive the real widgets (never used by the system's own code).
class QWidget;
QWidget* PanelWidget(int panel);
QWidget* CtrlWidget(int panel, int control);
// Raises a tick of a timer control at once, as if its interval had elapsed.
int FireTimerTick(int panel, int control);
