// Start-up, the main screen and quitting.
#include "app/app.h"
#include "app/operator.h"
#include "app/panel_ids.h"
#include "app/runs.h"
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "orlix/services/params.h"
#include "platform/notice.h"
#include "platform/rs232.h"
#include "platform/text.h"
#include "platform/userint.h"
#include "pumps/poller.h"
#include "vexa/associations.h"
#include "vexa/sysinfo.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

unsigned char CoordinatorAddress = 40;
int MainPanel = 0;
int RetryCount = 0;
double PollingInterval = 1.0;
int TimeSource = 0;
DeviceSlot DeviceList[DEVICE_LIST_SIZE];
int ProgramQuitting = 0;

namespace {

// "port:" followed by a decimal number (letters of "port:" in any case).
bool ParsePortArgument(const char* arg, int* port) {
    if (!StartsWithNoCase(arg, "port:")) return false;
    const char* digits = arg + 5;
    if (*digits == '\0') return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(digits, &end, 10);
    if (end == digits || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    *port = static_cast<int>(value);
    return true;
}

bool ContainsWordAssociate(const char* arg) {
    for (const char* p = arg; *p; ++p)
        if (StartsWithNoCase(p, "associate")) return true;
    return false;
}

// A port given on the command line means a direct serial link on it with a 0.1 s time-out
// and own address 113; without one the link configuration decides (read again, with the
// question for the link type). The settings globals hold what the link is opened with.
int OpenLink(const CommandLine& cl) {
    Orlix_OdczytajZbiorKonfig();
    TypLacza = ORLIX_LINK_SERIAL;
    CzasOczekiwaniaRS = 0.1;
    NrIdProg = 113;
    if (cl.portGiven)
        NrZlaczaRS = cl.port;
    else
        Orlix_OdczytajKonfiguracjeOrlix();
    OrlixLinkSettings settings;
    Orlix_UstawieniaZKonfiguracji(&settings);
    return Orlix_OtworzLacze(&settings);
}

// The popup of a failed start has a fixed text; a serial port that the user may not open
// is named on standard error beside it, with the group that opens it, and so is a port that
// another process of this system has, with that process.
void TellWhyTheLinkFailed() {
    if (Orlix_BladLacza == RS232_ACCESS_DENIED || Orlix_BladLacza == RS232_PORT_IN_USE)
        std::fprintf(stderr, "%s: %s\n", KTR218_PROGRAM_NAME,
                     Orlix_TekstWyniku(ORLIX_CODE_LINK_ERROR, Orlix_BladLacza));
}

} // namespace

void ParseCommandLine(int argc, char* argv[], CommandLine* cl) {
    cl->portGiven = 0;
    cl->port = 0;
    cl->associationMode = 0;
    for (int i = 1; i < argc; ++i) {
        int port = 0;
        if (ParsePortArgument(argv[i], &port)) {
            cl->port = port;
            cl->portGiven = 1;
        }
        if (ContainsWordAssociate(argv[i])) cl->associationMode = 1;
    }
}

void InicjujZmienne(void) {
    MainPanel = 0;
    CoordinatorAddress = 40;
    for (DeviceSlot& slot : DeviceList) {
        slot.used = 0;
        slot.previewPanel = 0;
    }
    ProgramQuitting = 0;
    Fun_ResetPolling();
    Fun_ResetRuns();
}

int WyswietlGrafikeEkrGl(const char* path) {
    MainPanel = LoadPanel(0, path, PANEL_MAIN);
    if (MainPanel <= 0) {
        MessagePopup(KTR218_APP_ERROR_TITLE, "Can not read the graphic of main screen from file.");
        return -1;
    }
    UaktualnijNastawyEkrGl();
    Fun_ShowLogFolder();
    DisplayPanel(MainPanel);
    return 0;
}

void WycofajGrafikeEkrGl(void) {
    DiscardPanel(MainPanel);
    MainPanel = 0;
}

void UaktualnijNastawyEkrGl(void) {
    SetPanelAttribute(MainPanel, ATTR_TITLE, KTR218_TITLE);
    SetCtrlAttribute(MainPanel, MAIN_TIMER, ATTR_INTERVAL, PollingInterval);
    SetCtrlAttribute(MainPanel, MAIN_TIMER, ATTR_ENABLED, 0);

    char serial[32] = "";
    bool stopped = false;
    RetryCount = 0;
    int result = Pumps_Retry([&] { return Orlix_PodNumerSeryjny(CoordinatorAddress, serial); },
                             [](int attempts) {
                                 RetryCount = attempts;
                                 return true;
                             },
                             &stopped);

    if (result != 0) {
        SetCtrlAttribute(MainPanel, MAIN_SERIAL, ATTR_DIMMED, 1);
        return;
    }
    SetCtrlAttribute(MainPanel, MAIN_SERIAL, ATTR_DIMMED, 0);
    SetCtrlVal(MainPanel, MAIN_SERIAL, serial);
    Fun_OpenRuns(serial);
}

int CbkFun_Exit(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    ProgramQuitting = 1;
    SuspendTimerCallbacks();
    SetCtrlAttribute(MainPanel, MAIN_TIMER, ATTR_ENABLED, 0);
    Orlix_ZamZlacze();
    WycofajGrafikeEkrGl();
    QuitUserInterface(0);
    ZapiszZbiorKonfiguracyjny(ConfigFilePath);
    Fun_CloseOperator();
    Fun_CloseRuns();
    return 0;
}

int KTR218user_Main(int argc, char* argv[]) {
    if (InitCVIRTE(argc, argv) == 0) return -1;
    std::strncpy(ProgramName, argc > 0 && argv[0] ? argv[0] : "", sizeof ProgramName - 1);
    ProgramName[sizeof ProgramName - 1] = '\0';

    CommandLine cl;
    ParseCommandLine(argc, argv, &cl);
    SetSystemAttribute(ATTR_USE_LOCALIZED_DECIMAL_SYMBOL, 1);
    ConnectNoticesToPopups();
    Fun_RegisterPanels();

    if (Vexa_ZbierzInfoOSystemie(KTR218_PROGRAM_NAME) != 0) return 1;
    Vexa_ReadSerialAssociatesFile();
    if (cl.associationMode) return Fun_WriteAssociation();

    OdczytanieZbioruKonfiguracyjnego(ConfigFilePath);
    InicjujZmienne();
    Fun_ReadOperatorSettings();
    // The window takes its events while the link waits for a reply or a connection.
    Orlix_UstawFunkcjeCzekania(Fun_LetEventsInWhileLinkWaits);
    if (OpenLink(cl) != 0) {
        MessagePopup("Error ocures", "Error in initialization of Orlix connection.");
        TellWhyTheLinkFailed();
        return 1;
    }
    if (WyswietlGrafikeEkrGl(PanelFilePath) != 0) {
        Orlix_ZamZlacze();
        return 1;
    }
    InstallQuitSignalPanel(MainPanel);
    Fun_StartRecordLog();
    SetCtrlAttribute(MainPanel, MAIN_TIMER, ATTR_ENABLED, 1);
    RunUserInterface();
    return 0;
}
