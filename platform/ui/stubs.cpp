// Placeholder definitions so that other folders link while the services are written.
#include "platform/qt_access.h"
#include "platform/userint.h"

int RegisterCallbacks(const CallbackEntry*, int) { return 0; }
int DeclarePanelControls(const char*, int, const CtrlBinding*, int) { return 0; }
// Loading always fails with UIE_NOT_STARTED and yields no panel handle, which matches the later
// panel and control calls answering UIE_BAD_HANDLE for whatever handle they get.
int LoadPanel(int, const char*, int) { return UIE_NOT_STARTED; }
// The text is a static literal, so the returned pointer stays valid and callers must neither free
// nor write it.
const char* GetPanelLoadError(void) { return "panel loader not available"; }
int DisplayPanel(int) { return UIE_BAD_HANDLE; }
int HidePanel(int) { return UIE_BAD_HANDLE; }
int DiscardPanel(int) { return UIE_BAD_HANDLE; }
int InstallPopup(int) { return UIE_BAD_HANDLE; }
int RemovePopup(int) { return UIE_BAD_HANDLE; }
// Each out-parameter is zeroed only when it is non-null, so a caller polling for events reads
// panel 0 and control 0 together with EVENT_NONE.
int GetUserEvent(int, int* panel, int* control) {
    if (panel) *panel = 0;
    if (control) *control = 0;
    return EVENT_NONE;
}
int SetCtrlAttribute(int, int, int, int) { return UIE_BAD_HANDLE; }
int SetCtrlAttribute(int, int, int, double) { return UIE_BAD_HANDLE; }
int SetCtrlAttribute(int, int, int, const char*) { return UIE_BAD_HANDLE; }
int GetCtrlAttribute(int, int, int, int*) { return UIE_BAD_HANDLE; }
int GetCtrlAttribute(int, int, int, double*) { return UIE_BAD_HANDLE; }
int SetPanelAttribute(int, int, const char*) { return UIE_BAD_HANDLE; }
int SetPanelAttribute(int, int, int) { return UIE_BAD_HANDLE; }
int GetPanelAttribute(int, int, char*, int) { return UIE_BAD_HANDLE; }
int GetPanelAttribute(int, int, int*) { return UIE_BAD_HANDLE; }
int SetCtrlVal(int, int, int) { return UIE_BAD_HANDLE; }
int SetCtrlVal(int, int, double) { return UIE_BAD_HANDLE; }
int SetCtrlVal(int, int, const char*) { return UIE_BAD_HANDLE; }
int GetCtrlVal(int, int, int*) { return UIE_BAD_HANDLE; }
int GetCtrlVal(int, int, unsigned char*) { return UIE_BAD_HANDLE; }
int GetCtrlVal(int, int, double*) { return UIE_BAD_HANDLE; }
int GetCtrlVal(int, int, char*, int) { return UIE_BAD_HANDLE; }
// This returns 0 rather than an error code, unlike SetActiveCtrl just below.
int GetActiveCtrl(int) { return 0; }
int SetActiveCtrl(int, int) { return UIE_BAD_HANDLE; }
int InsertListItem(int, int, int, const char*, int) { return UIE_BAD_HANDLE; }
int ReplaceListItem(int, int, int, const char*, int) { return UIE_BAD_HANDLE; }
int CheckListItem(int, int, int, int) { return UIE_BAD_HANDLE; }
int IsListItemChecked(int, int, int, int*) { return UIE_BAD_HANDLE; }
int GetIndexFromValue(int, int, int*, int) { return UIE_BAD_HANDLE; }
int GetValueFromIndex(int, int, int, int*) { return UIE_BAD_HANDLE; }
int GetCtrlIndex(int, int, int*) { return UIE_BAD_HANDLE; }
int SetCtrlIndex(int, int, int) { return UIE_BAD_HANDLE; }
int GetNumListItems(int, int, int*) { return UIE_BAD_HANDLE; }
int GetLabelFromIndex(int, int, int, char*, int) { return UIE_BAD_HANDLE; }
int InsertTextBoxLine(int, int, int, const char*) { return UIE_BAD_HANDLE; }
int DeleteTextBoxLine(int, int, int) { return UIE_BAD_HANDLE; }
int ResetTextBox(int, int, const char*) { return UIE_BAD_HANDLE; }
int GetNumTextBoxLines(int, int, int*) { return UIE_BAD_HANDLE; }
int GetTextBoxLine(int, int, int, char*, int) { return UIE_BAD_HANDLE; }
int SavePanelState(int, const char*, int) { return UIE_BAD_HANDLE; }
int RecallPanelState(int, const char*, int) { return UIE_BAD_HANDLE; }
int SetSystemAttribute(int, int) { return 0; }
int SetWaitCursor(int) { return 0; }
// This handler is the only state this file keeps, and nothing here ever calls it.
static PopupHandler g_handler = nullptr;
// The previous handler is returned so that a caller can put it back later, and the first call
// returns nullptr.
PopupHandler SetPopupHandler(PopupHandler handler) {
    PopupHandler old = g_handler;
    g_handler = handler;
    return old;
}
int MessagePopup(const char*, const char*) { return 0; }
// The popup behaves as if the user pressed Escape: escapeButton comes back unchanged, so passing 3
// gives 3.
int GenericMessagePopup(const char*, const char*, const char*, const char*, const char*, int,
                        int escapeButton) {
    return escapeButton;
}
// The call returns -1 and never writes the buffer, so the caller's buffer holds whatever it held
// before.
int PromptPopup(const char*, const char*, char*, int) { return -1; }
int InitCVIRTE(int, char*[]) { return 1; }
// The call returns 0 at once instead of looping, so the code after it runs straight away.
int RunUserInterface(void) { return 0; }
int QuitUserInterface(int) { return 0; }
int ProcessSystemEvents(void) { return 0; }
int SuspendTimerCallbacks(void) { return 0; }
int ResumeTimerCallbacks(void) { return 0; }
int InstallQuitSignalPanel(int) { return 0; }

// Both look-ups give nullptr whatever the handle or id, so callers must check before using the
// widget.
QWidget* PanelWidget(int) { return nullptr; }
QWidget* CtrlWidget(int, int) { return nullptr; }
// No timer callback runs, and every panel and control gives UIE_BAD_HANDLE.
int FireTimerTick(int, int) { return UIE_BAD_HANDLE; }
