// The record log exported from the main screen: a small panel asks for the first and the last
// day and the spreadsheet's file, and the days' files of the data folder become one XLSX sheet
// (pumps/log_export.h). The panel opens with today's day and a file in the data folder.
#include "app/operator.h"

#include "app/panel_ids.h"
#include "platform/userint.h"
#include "platform/utility.h"
#include "pumps/log_export.h"
#include "vexa/sysinfo.h"

#include <cstdio>
#include <string>

namespace {

int g_exportPanel = 0;

int ExportPanel() {
    if (g_exportPanel <= 0) g_exportPanel = LoadPanel(0, PanelFilePath, PANEL_EXPORTLOG);
    return g_exportPanel;
}

std::string Today() {
    LocalTimeParts t{};
    GetLocalTimeParts(WallClock(), &t);
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", t.year, t.month, t.day);
    return day;
}

std::string Field(int panel, int control) {
    char text[1024] = "";
    GetCtrlVal(panel, control, text, sizeof text);
    return text;
}

} // namespace

int Fun_ExportLogPanel(void) {
    return g_exportPanel;
}

int CbkFun_ExportLog(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int panel = ExportPanel();
    if (panel <= 0) {
        MessagePopup(KTR218_APP_ERROR_TITLE, "Can not read the graphic of the export panel.");
        return 0;
    }
    const std::string folder = Fun_RecordLogFolder();
    const std::string today = Today();
    SetCtrlVal(panel, EXP_FROM, today.c_str());
    SetCtrlVal(panel, EXP_TO, today.c_str());
    SetCtrlVal(panel, EXP_FILE, (folder + "/records-" + today + ".xlsx").c_str());
    SetCtrlVal(panel, EXP_FOLDER, ("Record log folder: " + folder).c_str());
    DisplayPanel(panel);
    return 0;
}

// The export runs at once; the panel stays open when a day or the file is wrong.
int ClbkFun_ExportLogOk(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    LogDate from, to;
    if (LogExport_ParseDate(Field(panel, EXP_FROM).c_str(), &from) != 0 ||
        LogExport_ParseDate(Field(panel, EXP_TO).c_str(), &to) != 0) {
        MessagePopup(KTR218_APP_ERROR_TITLE, "The first and the last day must be days YYYY-MM-DD.");
        return 0;
    }
    const std::string file = Field(panel, EXP_FILE);
    LogExportResult result;
    std::string error;
    if (file.empty() ||
        LogExport_WriteXlsx(Fun_RecordLogFolder(), from, to, file, &result, &error) != 0) {
        MessagePopup(
            KTR218_APP_ERROR_TITLE,
            ("The log was not exported: " + (file.empty() ? "no file" : error) + ".").c_str());
        return 0;
    }
    HidePanel(panel);
    char text[1400];
    std::snprintf(text, sizeof text, "%ld lines from %d daily files written to %s.", result.lines,
                  result.files, file.c_str());
    std::string message = text;
    if (result.skipped > 0)
        message += " " + std::to_string(result.skipped) + " damaged lines were left out.";
    MessagePopup("Log exported", message.c_str());
    return 0;
}

int ClbkFun_ExportLogCancel(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    HidePanel(panel);
    return 0;
}
